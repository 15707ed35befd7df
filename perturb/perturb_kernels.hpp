// perturb's kernels: the tokenizer and the batch value rule in each form
// this build has, and the one choice among them for this processor.
#ifndef TESTDATA_PERTURB_KERNELS_HPP
#define TESTDATA_PERTURB_KERNELS_HPP

#include "instruction_sets.hpp"
#include "kernels/perturb_values.hpp"
#include "kernels/tokenize.hpp"

#include <span>
#include <string_view>

namespace testdata::perturb {

// One form of every kernel, built for one instruction set. Each is called
// once per batch of up to 4,096 values, so the indirect call costs nothing
// that shows.
struct KernelSet {
    std::string_view name;
    Features needs; // what a processor must offer to run it
    Features wants; // and to have it chosen
    Tokenizer tokenize;
    ValueBatch perturb_values;
};

// Every set this build has, the plain one first.
std::span<const KernelSet> kernel_sets() noexcept;

// The set chosen on a processor that offers `offered`.
const KernelSet& choose_kernels(Features offered) noexcept;

// The set chosen on this processor, on the first call.
const KernelSet& chosen_kernels() noexcept;

} // namespace testdata::perturb

#endif
