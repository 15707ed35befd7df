// perturb's kernels: the tokenizer and the batch value rule in each form
// this build has, and the one choice among them for this processor.
#ifndef TESTDATA_PERTURB_KERNELS_HPP
#define TESTDATA_PERTURB_KERNELS_HPP

#include "instruction_sets.hpp"
#include "kernels/tokenize_plain.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace testdata::perturb {

// Up to `count` numbers from [first, last) into `values`; see
// plain::tokenize.
using Tokenizer = Tokenized (*)(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;

// results[k] = perturb_value(values[k], rng) for `count` values, in order.
using ValueBatch = void (*)(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                            RandomSource& rng) noexcept;

// One form of every kernel, built for one instruction set. Each is called
// once per batch of up to 256 values, so the indirect call costs nothing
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
