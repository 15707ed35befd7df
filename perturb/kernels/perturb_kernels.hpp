// perturb's kernel sets: one form of every kernel in each, the sets this
// build has, and the one choice among them for this processor.
#ifndef TESTDATA_PERTURB_KERNELS_HPP
#define TESTDATA_PERTURB_KERNELS_HPP

#include "build_target.hpp"
#include "instruction_sets.hpp"
#include "perturb_values.hpp"
#include "tokenize.hpp"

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

// Each set's entry, from the plain one to the fastest.
namespace plain {
const KernelSet& kernel_set() noexcept;
} // namespace plain
#ifdef TESTDATA_X86_64
namespace sse2 {
const KernelSet& kernel_set() noexcept;
} // namespace sse2
namespace avx2 {
const KernelSet& kernel_set() noexcept;
} // namespace avx2
#endif

// Every set this build has, the plain one first.
std::span<const KernelSet> kernel_sets() noexcept;

// The set chosen on a processor that offers `offered`.
const KernelSet& choose_kernels(Features offered) noexcept;

// The set chosen on this processor, on the first call.
const KernelSet& chosen_kernels() noexcept;

} // namespace testdata::perturb

#endif
