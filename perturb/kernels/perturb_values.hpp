// The batch kernel of the perturbation rule: a batch of values perturbed in
// order, in each form this build has.
#ifndef TESTDATA_PERTURB_VALUES_HPP
#define TESTDATA_PERTURB_VALUES_HPP

#include "build_target.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

// results[k] = perturb_value(values[k], rng) for `count` values, in order.
using ValueBatch = void (*)(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                            RandomSource& rng) noexcept;

// One value at a time.
namespace plain {
void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept;
} // namespace plain

#ifdef TESTDATA_X86_64
// Sixteen values at a time.
namespace sse2 {
void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept;
} // namespace sse2

// Sixteen values in one AVX2 register.
namespace avx2 {
void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept;
} // namespace avx2
#endif

} // namespace testdata::perturb

#endif
