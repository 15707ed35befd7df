// generate's kernel sets: one form of every kernel in each, the sets this
// build has, and the one choice among them for this processor.
#ifndef TESTDATA_GENERATE_KERNELS_HPP
#define TESTDATA_GENERATE_KERNELS_HPP

#include "build_target.hpp"
#include "choose_slots.hpp"
#include "instruction_sets.hpp"
#include "line_pairs.hpp"
#include "value_draws.hpp"

#include <span>
#include <string_view>

namespace testdata::generate {

// One form of every kernel. The selection is called once a run, the others
// once per 1,024 slots, so the indirect calls cost nothing that shows.
struct KernelSet {
    std::string_view name; // the set's namespace and file, kernels/<name>.cpp
    Features needs;        // what a processor must offer to run it
    Features wants;        // and to have it chosen
    SlotChooser choose_slots;
    ValueDraws draw_values;
    PairWriter put_pairs;
};

// Each set's entry, from the plain one to the fastest. A set may take some
// of its forms from another set's entry.
namespace plain {
const KernelSet& kernel_set() noexcept;
} // namespace plain
#ifdef TESTDATA_X86_64
namespace sse2 {
const KernelSet& kernel_set() noexcept;
} // namespace sse2
namespace sse41 {
const KernelSet& kernel_set() noexcept;
} // namespace sse41
namespace bmi2 {
const KernelSet& kernel_set() noexcept;
} // namespace bmi2
namespace avx2_broadword {
const KernelSet& kernel_set() noexcept;
} // namespace avx2_broadword
namespace avx2 {
const KernelSet& kernel_set() noexcept;
} // namespace avx2
namespace avx512 {
const KernelSet& kernel_set() noexcept;
} // namespace avx512
#endif

// Every set this build has, from the plain one to the fastest.
std::span<const KernelSet> kernel_sets() noexcept;

// The set chosen on a processor that offers `offered`.
const KernelSet& choose_kernels(Features offered) noexcept;

// The set chosen on this processor, on the first call.
const KernelSet& chosen_kernels() noexcept;

} // namespace testdata::generate

#endif
