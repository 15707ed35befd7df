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
#include <string_view>

namespace testdata::generate {

// One form of every kernel. The selection is called once a run, or once a
// chunk of its steps on threads; the others once per 1,024 slots: the
// indirect calls cost nothing that shows.
struct KernelSet {
    std::string_view name; // the set's namespace and file, kernels/<name>.cpp
    Features needs;        // what a processor must offer to run it
    Features wants;        // and to have it chosen
    SlotChooser choose_slots;
    ValueDraws draw_values;
    PairWriter put_pairs;
};

// Each set's entry, defined in kernels/<set>.cpp, from the plain one to the
// fastest. A set may take some of its forms from another set's entry.
const KernelSet& plain_kernel_set() noexcept;
#ifdef TESTDATA_X86_64
const KernelSet& sse2_kernel_set() noexcept;
const KernelSet& sse41_kernel_set() noexcept;
const KernelSet& bmi2_kernel_set() noexcept;
const KernelSet& avx2_broadword_kernel_set() noexcept;
const KernelSet& avx2_kernel_set() noexcept;
const KernelSet& avx512_kernel_set() noexcept;
#endif

// Every set this build has, from the plain one to the fastest.
std::span<const KernelSet> kernel_sets() noexcept;

// The set chosen on this processor, on the first call (kernel_choice.hpp).
inline const KernelSet& chosen_kernels() noexcept
{
    return chosen_here(kernel_sets());
}

} // namespace testdata::generate

#endif
