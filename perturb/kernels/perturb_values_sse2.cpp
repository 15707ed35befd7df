// The perturbation rule for a batch of values in SSE2 lanes, sixteen at a
// time.
#include "perturb_values.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "random_lanes.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace testdata::perturb::sse2 {

#include "random_lanes_sse2.hpp"

namespace {

// draws / divisors, truncated, for eight 16-bit lanes, through
// single-precision division: exact here, since the quotient k and divisor
// d have k * d below draw + d < 2^24, so no rounding reaches the next
// whole number. Checked for every draw and every odd divisor from 5 to
// 6553 (the largest a saturated value gives) by a loop comparing
// int(float(x) / float(d)) with x / d.
__m128i quotients(__m128i draws, __m128i divisors) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const auto half = [&](__m128i a, __m128i b) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b)));
    };
    const __m128i low = half(_mm_unpacklo_epi16(draws, zero), _mm_unpacklo_epi16(divisors, zero));
    const __m128i high = half(_mm_unpackhi_epi16(draws, zero), _mm_unpackhi_epi16(divisors, zero));
    return _mm_packs_epi32(low, high);
}

// The rule for eight values, saturated to 16 bits, and their draws. The
// saturation changes no result: above 32767 the lowest outcome x - s is
// above 1000, below -32768 the highest, x + 2, is below 1.
__m128i rule(__m128i x, __m128i draws) noexcept
{
    // s = max(x / 10, 2), with x / 10 as x * 52429 / 2^19, exact for every
    // 16-bit x; a negative x gets s = 2 whatever its quotient.
    const __m128i tenth =
        _mm_srli_epi16(_mm_mulhi_epu16(_mm_max_epi16(x, _mm_setzero_si128()), _mm_set1_epi16(-13107)), 3);
    const __m128i spread = _mm_max_epi16(tenth, _mm_set1_epi16(2));
    const __m128i divisor = _mm_add_epi16(_mm_add_epi16(spread, spread), _mm_set1_epi16(1));
    const __m128i rest = _mm_sub_epi16(draws, _mm_mullo_epi16(quotients(draws, divisor), divisor));
    // Saturating, so that the sum cannot wrap: a saturated sum is held to
    // 1000 all the same.
    const __m128i moved = _mm_subs_epi16(_mm_adds_epi16(x, rest), spread);
    return _mm_min_epi16(_mm_max_epi16(moved, _mm_set1_epi16(1)), _mm_set1_epi16(1000));
}

} // namespace

void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept
{
    constexpr std::size_t lanes = RandomLanesSse2<Sse2Product>::lanes;
    std::size_t k = 0;
    if (count >= lanes) {
        RandomLanesSse2<Sse2Product> draws(rng);
        const auto load = [&](std::size_t at) {
            const auto* p = reinterpret_cast<const __m128i*>(values + at);
            return _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
        };
        for (; count - k >= lanes; k += lanes) {
            __m128i low;
            __m128i high;
            draws.next(low, high);
            auto* out = reinterpret_cast<__m128i*>(results + k);
            _mm_storeu_si128(out, rule(load(k), low));
            _mm_storeu_si128(out + 1, rule(load(k + 8), high));
        }
        rng.discard(k);
    }
    plain::perturb_values(values + k, results + k, count - k, rng);
}

} // namespace testdata::perturb::sse2
#endif
