// perturb's kernel sets: one form of every kernel in each, the sets this
// build has, and the one choice among them for this processor.
#ifndef TESTDATA_PERTURB_KERNELS_HPP
#define TESTDATA_PERTURB_KERNELS_HPP

#include "build_target.hpp"
#include "instruction_sets.hpp"
#include "kernel_choice.hpp"
#include "pieces/perturb_values.hpp"
#include "pieces/tokenize.hpp"

#include <span>

namespace testdata::perturb {

// Every kernel set, one line a set, from the plain one to the fastest; a
// set for one processor only is listed within TESTDATA_ON_<PROCESSOR>.
// clang-format off
#define TESTDATA_PERTURB_KERNEL_SETS(set) \
    set(plain) \
    TESTDATA_ON_X86_64(set(sse2)) \
    TESTDATA_ON_X86_64(set(avx2))
// clang-format on

// One form of every kernel. Each is called once per batch of values (up
// to a read-ahead slot's), so the indirect call costs nothing that shows.
struct KernelSet : KernelSetInfo {
    Tokenizer tokenize;
    ValueBatch perturb_values;
};

TESTDATA_DECLARE_KERNEL_TABLE(TESTDATA_PERTURB_KERNEL_SETS)

} // namespace testdata::perturb

#endif
