// generate's kernel sets: one form of every kernel in each, the sets this
// build has, and the one choice among them for this processor.
#ifndef TESTDATA_GENERATE_KERNELS_HPP
#define TESTDATA_GENERATE_KERNELS_HPP

#include "build_target.hpp"
#include "instruction_sets.hpp"
#include "kernel_choice.hpp"
#include "lines/line_pairs.hpp"
#include "lines/value_draws.hpp"
#include "window/choose_slots.hpp"

#include <span>

namespace testdata::generate {

// Every kernel set, one line a set, from the plain one to the fastest; a
// set for one processor only is listed within TESTDATA_ON_<PROCESSOR>.
// clang-format off
#define TESTDATA_GENERATE_KERNEL_SETS(set) \
    set(plain) \
    TESTDATA_ON_X86_64(set(sse2)) \
    TESTDATA_ON_X86_64(set(sse41)) \
    TESTDATA_ON_X86_64(set(bmi2)) \
    TESTDATA_ON_X86_64(set(avx2_broadword)) \
    TESTDATA_ON_X86_64(set(avx2)) \
    TESTDATA_ON_X86_64(set(avx512))
// clang-format on

// One form of every kernel. The selection is called once a run, or once a
// chunk of its steps on threads; the others once per 1,024 slots: the
// indirect calls cost nothing that shows. A set may take some of its forms
// from another set's entry.
struct KernelSet : KernelSetInfo {
    SlotChooser choose_slots;
    ValueDraws draw_values;
    PairWriter put_pairs;
};

TESTDATA_DECLARE_KERNEL_TABLE(TESTDATA_GENERATE_KERNEL_SETS)

} // namespace testdata::generate

#endif
