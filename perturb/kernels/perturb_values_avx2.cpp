// The perturbation rule for a batch of values built for AVX2, sixteen in
// one register of 16-bit lanes.
#include "perturb_values.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "instruction_sets.hpp"
#include "random_lanes.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

TESTDATA_TARGET_REGION(TESTDATA_TARGET_AVX2)
namespace testdata::perturb::avx2 {

#include "random_lanes_avx2.hpp"

namespace {

// a / b, truncated, for eight 32-bit lanes.
__m256i quotients(__m256i a, __m256i b) noexcept
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
}

// The rule for sixteen values and their draws. Values are first held to
// -2 to 1111, which changes no result: from 1111 up the lowest outcome,
// x - x / 10, is at least 1000; from -2 down the highest, x + 2, is at most
// 0. The divisor 2 * max(x / 10, 2) + 1 is then at most 223, and every
// sum stays within 16 bits.
__m256i rule(__m256i x, __m256i draws) noexcept
{
    x = _mm256_min_epi16(_mm256_max_epi16(x, _mm256_set1_epi16(-2)), _mm256_set1_epi16(1111));
    // x / 10 as x * 52429 / 2^19, exact for every 16-bit x; a negative x
    // gets the spread 2 whatever its quotient.
    const __m256i tenth = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_max_epi16(x, _mm256_setzero_si256()), _mm256_set1_epi16(-13107)), 3);
    const __m256i spread = _mm256_max_epi16(tenth, _mm256_set1_epi16(2));
    const __m256i divisor = _mm256_add_epi16(_mm256_add_epi16(spread, spread), _mm256_set1_epi16(1));
    // draws / divisors through single-precision division, exact as the
    // quotient k and divisor d have k * d below draw + d < 2^24, so no
    // rounding reaches the next whole number.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i quotient =
        _mm256_packs_epi32(quotients(_mm256_unpacklo_epi16(draws, zero), _mm256_unpacklo_epi16(divisor, zero)),
                           quotients(_mm256_unpackhi_epi16(draws, zero), _mm256_unpackhi_epi16(divisor, zero)));
    const __m256i rest = _mm256_sub_epi16(draws, _mm256_mullo_epi16(quotient, divisor));
    const __m256i moved = _mm256_sub_epi16(_mm256_add_epi16(x, rest), spread);
    return _mm256_min_epi16(_mm256_max_epi16(moved, _mm256_set1_epi16(1)), _mm256_set1_epi16(1000));
}

} // namespace

void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept
{
    constexpr std::size_t lanes = RandomLanesAvx2::lanes;
    std::size_t k = 0;
    if (count >= lanes) {
        RandomLanesAvx2 draws(rng);
        for (; count - k >= lanes; k += lanes) {
            const auto* in = reinterpret_cast<const __m256i*>(values + k);
            // Saturated to 16 bits, which the hold to -2 to 1111 makes no
            // difference to; packed in the order of the draws.
            const __m256i x = _mm256_packs_epi32(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(results + k),
                                _mm256_permute4x64_epi64(rule(x, draws.next()), 0xD8));
        }
        rng.discard(k);
    }
    plain::perturb_values(values + k, results + k, count - k, rng);
}

} // namespace testdata::perturb::avx2
TESTDATA_END_TARGET_REGION
#endif
