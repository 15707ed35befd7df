// The perturbation rule in plain arithmetic and in SSE2 lanes.
#include "value_rule.hpp"

#include "random_lanes.hpp"

#include <algorithm>
#include <array>

namespace testdata::perturb {

namespace {

// Spreads up to this bound give a divisor 2s + 1 of at most 32767; above it
// the divisor exceeds every draw, which is then its own remainder.
constexpr std::uint32_t table_spreads = 16384;

// ceil(2^32 / (2s + 1)) for each spread s: with it the remainder of a draw
// is two multiplications instead of a division, which cost a sixth of the
// time of a large file. Exact because draw and divisor are below 2^16
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).
// Filled at start-up rather than at compile time: 16,384 entries exceed the
// default constant-evaluation limits of clang and MSVC, and the 16,384
// divisions take a few microseconds.
const std::array<std::uint32_t, table_spreads> reciprocals = [] {
    std::array<std::uint32_t, table_spreads> table{};
    for (std::uint32_t spread = 2; spread < table_spreads; ++spread) {
        table[spread] = 0xFFFFFFFFU / (2 * spread + 1) + 1;
    }
    return table;
}();

} // namespace

std::int32_t perturb_value(std::int32_t x, RandomSource& rng)
{
    const std::int32_t q = x / 10;
    const auto spread = static_cast<std::uint32_t>(q > 2 ? q : 2);
    const std::uint32_t draw = rng.next();
    std::uint32_t r = draw;
    if (spread < table_spreads) {
        const std::uint32_t low = reciprocals[spread] * draw;
        r = static_cast<std::uint32_t>((std::uint64_t{low} * (2 * spread + 1)) >> 32);
    }
    const std::int64_t moved = std::int64_t{x} + r - spread;
    // Held within 1 to 1000 by minimum and maximum, not by branches: values
    // above 1000 and below 1 are common, and the branches mispredicted.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(moved, 1), 1000));
}

void perturb_values_plain(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                          RandomSource& rng) noexcept
{
    for (std::size_t k = 0; k < count; ++k) {
        results[k] = static_cast<std::uint16_t>(perturb_value(values[k], rng));
    }
}

#ifdef TESTDATA_HAVE_SSE2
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

void perturb_values_sse2(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                         RandomSource& rng) noexcept
{
    constexpr std::size_t lanes = RandomLanesSse2::lanes;
    std::size_t k = 0;
    if (count >= lanes) {
        RandomLanesSse2 draws(rng);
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
    perturb_values_plain(values + k, results + k, count - k, rng);
}
#endif

} // namespace testdata::perturb
