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
#include <string_view>

namespace testdata::perturb {

// One form of every kernel. Each is called once per batch of values (up
// to a read-ahead slot's), so the indirect call costs nothing that shows.
struct KernelSet {
    std::string_view name; // the set's namespace and file, kernels/<name>.cpp
    Features needs;        // what a processor must offer to run it
    Features wants;        // and to have it chosen
    Tokenizer tokenize;
    ValueBatch perturb_values;
};

// Each set's entry, defined in kernels/<set>.cpp, from the plain one to the
// fastest.
const KernelSet& plain_kernel_set() noexcept;
#ifdef TESTDATA_X86_64
const KernelSet& sse2_kernel_set() noexcept;
const KernelSet& avx2_kernel_set() noexcept;
#endif

// Every set this build has, the plain one first.
std::span<const KernelSet> kernel_sets() noexcept;

// The set chosen on this processor, on the first call (kernel_choice.hpp).
inline const KernelSet& chosen_kernels() noexcept
{
    return chosen_here(kernel_sets());
}

} // namespace testdata::perturb

#endif
