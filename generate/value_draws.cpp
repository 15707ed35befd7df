// Value draws in chains and in vector lanes.
#include "value_draws.hpp"

#include "random_lanes.hpp"

namespace testdata::generate {

void draw_values_lanes(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    // Four chains: a step's multiplication waits on the one before it, and
    // four keep the multiplier busy.
    constexpr std::size_t lanes = 4;
    RandomLanes<lanes> draws(rng);
    std::size_t k = 0;
    for (; count - k >= lanes; k += lanes) {
        const auto group = draws.next();
        for (std::size_t j = 0; j < lanes; ++j) {
            values[k + j] = static_cast<std::uint16_t>(group[j] % 101 << shift);
        }
    }
    rng.discard(k);
    for (; k < count; ++k) {
        values[k] = static_cast<std::uint16_t>(rng.next() % 101 << shift);
    }
}

#ifdef TESTDATA_HAVE_SSE2
namespace {

// x % 101 for eight 16-bit lanes below 32768. The quotient is
// x * ceil(2^22 / 101) / 2^22, which is exact for every such x: the error
// term x * 24 / (101 * 2^22) stays below 1/101 up to x = 174,700. Checked
// for all 32768 values with
//   python3 -c 'print(all(x * 41528 >> 22 == x // 101 for x in range(32768)))'
__m128i remainder_101(__m128i x) noexcept
{
    const __m128i quotient = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(41528))), 6);
    return _mm_sub_epi16(x, _mm_mullo_epi16(quotient, _mm_set1_epi16(101)));
}

// Compiled for any x86-64, and for SSE4.1.
template <bool Sse41>
TESTDATA_INLINE_BODY void draw_values_vector(RandomSource& rng, std::uint16_t* values, std::size_t count,
                                             unsigned shift) noexcept
{
    constexpr std::size_t lanes = RandomLanesSse2::lanes;
    std::size_t k = 0;
    if (count >= lanes) {
        RandomLanesSse2 draws(rng);
        const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
        for (; count - k >= lanes; k += lanes) {
            __m128i low;
            __m128i high;
            draws.next<Sse41>(low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + k), _mm_sll_epi16(remainder_101(low), by));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + k + 8), _mm_sll_epi16(remainder_101(high), by));
        }
        rng.discard(k);
    }
    for (; k < count; ++k) {
        values[k] = static_cast<std::uint16_t>(rng.next() % 101 << shift);
    }
}

} // namespace

void draw_values_sse2(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_values_vector<false>(rng, values, count, shift);
}

TESTDATA_TARGET_SSE41 void draw_values_sse41(RandomSource& rng, std::uint16_t* values, std::size_t count,
                                             unsigned shift) noexcept
{
    draw_values_vector<true>(rng, values, count, shift);
}
#endif

} // namespace testdata::generate
