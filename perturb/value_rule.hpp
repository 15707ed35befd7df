// The perturbation rule: for one value, and for a batch of values in plain
// arithmetic or in SSE2 lanes.
#ifndef TESTDATA_VALUE_RULE_HPP
#define TESTDATA_VALUE_RULE_HPP

#include "random_source.hpp"
#include "simd.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

// Moves x by a random amount of about a tenth of its size (at least 2 either
// way) and holds the result within 1 to 1000. Takes exactly one draw.
std::int32_t perturb_value(std::int32_t x, RandomSource& rng);

// results[k] = perturb_value(values[k], rng) for `count` values, in order.
void perturb_values_plain(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                          RandomSource& rng) noexcept;

#ifdef TESTDATA_HAVE_SSE2
void perturb_values_sse2(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                         RandomSource& rng) noexcept;
#endif

inline void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                           RandomSource& rng) noexcept
{
#ifdef TESTDATA_HAVE_SSE2
    perturb_values_sse2(values, results, count, rng);
#else
    perturb_values_plain(values, results, count, rng);
#endif
}

} // namespace testdata::perturb

#endif
