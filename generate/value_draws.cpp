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

// The low 32 bits of each lane's product with `factor` (the same in every
// lane): SSE2 multiplies only lanes 0 and 2 into 64 bits at a time.
__m128i multiply(__m128i lanes, __m128i factor) noexcept
{
    const __m128i even = _mm_mul_epu32(lanes, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), factor);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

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

} // namespace

void draw_values_sse2(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    // Sixteen lanes of states in four registers, each leaping 16 steps: the
    // chains of the emulated 32-bit multiplication overlap.
    constexpr std::size_t lanes = 16;
    std::size_t k = 0;
    if (count >= lanes) {
        alignas(16) std::uint32_t first[lanes];
        std::uint32_t state = rng.state();
        for (auto& lane : first) {
            state = RandomSource::step(state);
            lane = state;
        }
        __m128i states[4];
        for (std::size_t r = 0; r < 4; ++r) {
            states[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(first) + r);
        }
        constexpr RandomSource::Leap leap = RandomSource::leap(lanes);
        const __m128i factor = _mm_set1_epi32(static_cast<int>(leap.multiplier));
        const __m128i increment = _mm_set1_epi32(static_cast<int>(leap.increment));
        const __m128i fifteen_bits = _mm_set1_epi32(RandomSource::max_value);
        const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
        const auto draws = [&](const __m128i& low, const __m128i& high) {
            // Below 32768, so the signed pack keeps them as they are.
            return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, 16), fifteen_bits),
                                   _mm_and_si128(_mm_srli_epi32(high, 16), fifteen_bits));
        };
        for (; count - k >= lanes; k += lanes) {
            const __m128i low = _mm_sll_epi16(remainder_101(draws(states[0], states[1])), by);
            const __m128i high = _mm_sll_epi16(remainder_101(draws(states[2], states[3])), by);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + k), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + k + 8), high);
            for (auto& lane : states) {
                lane = _mm_add_epi32(multiply(lane, factor), increment);
            }
        }
        rng.discard(k);
    }
    for (; k < count; ++k) {
        values[k] = static_cast<std::uint16_t>(rng.next() % 101 << shift);
    }
}
#endif

} // namespace testdata::generate
