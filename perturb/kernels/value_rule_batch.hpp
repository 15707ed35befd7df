// The perturbation rule for a batch of values, in each form: one value at a
// time, and in SSE2 lanes on x86-64.
#ifndef TESTDATA_VALUE_RULE_BATCH_HPP
#define TESTDATA_VALUE_RULE_BATCH_HPP

#include "build_target.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

namespace plain {
// results[k] = perturb_value(values[k], rng) for `count` values, in order.
void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept;
} // namespace plain

#ifdef TESTDATA_X86_64
namespace sse2 {
// The same, sixteen values at a time.
void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept;
} // namespace sse2
#endif

} // namespace testdata::perturb

#endif
