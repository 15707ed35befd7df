// Draws of the random source made in several interleaved chains, for loops
// that need one draw per item: in plain arithmetic, and in SSE2 lanes (with
// SSE4.1's products where the caller is built for it).
#ifndef TESTDATA_RANDOM_LANES_HPP
#define TESTDATA_RANDOM_LANES_HPP

#include "cpu_features.hpp"
#include "random_source.hpp"
#include "simd.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace testdata {

// Each step of the generator waits on the multiplication of the step
// before, a few cycles in all, which bounds a loop of one draw per item.
// Lane j holds the state of draws j, j + Lanes, j + 2 Lanes, ... and leaps
// Lanes steps at a time, so the lanes' multiplications overlap. The draws
// come out in the source's own order.
template <std::size_t Lanes> class RandomLanes {
public:
    // Starts with the draw that rng.next() would give next; the caller
    // moves rng on by the draws it used (RandomSource::discard).
    explicit RandomLanes(const RandomSource& rng) noexcept
    {
        std::uint32_t state = rng.state();
        for (auto& lane : states_) {
            state = RandomSource::step(state);
            lane = state;
        }
    }

    // The next Lanes draws, in order.
    std::array<std::uint32_t, Lanes> next() noexcept
    {
        std::array<std::uint32_t, Lanes> draws{};
        for (std::size_t j = 0; j < Lanes; ++j) {
            draws[j] = RandomSource::draw_of(states_[j]);
            states_[j] = leap(states_[j]);
        }
        return draws;
    }

private:
    static constexpr RandomSource::Leap leap = RandomSource::leap(Lanes);
    std::array<std::uint32_t, Lanes> states_{};
};

#ifdef TESTDATA_HAVE_SSE2
// Sixteen lanes of states in four registers, each leaping 16 steps: SSE2
// has no 32-bit multiplication, and the four chains of its emulation
// overlap.
class RandomLanesSse2 {
public:
    static constexpr std::size_t lanes = 16;

    explicit RandomLanesSse2(const RandomSource& rng) noexcept
    {
        alignas(16) std::uint32_t first[lanes];
        std::uint32_t state = rng.state();
        for (auto& lane : first) {
            state = RandomSource::step(state);
            lane = state;
        }
        for (std::size_t r = 0; r < 4; ++r) {
            states_[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(first) + r);
        }
    }

    // The next 16 draws in order, as 16-bit lanes: eight in `low`, then
    // eight in `high`. With Sse41, only for a caller built for SSE4.1.
    template <bool Sse41 = false> TESTDATA_INLINE_BODY void next(__m128i& low, __m128i& high) noexcept
    {
        const __m128i fifteen_bits = _mm_set1_epi32(RandomSource::max_value);
        const auto draws = [&](const __m128i& a, const __m128i& b) {
            // Below 32768, so the signed pack keeps them as they are.
            return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), fifteen_bits),
                                   _mm_and_si128(_mm_srli_epi32(b, 16), fifteen_bits));
        };
        low = draws(states_[0], states_[1]);
        high = draws(states_[2], states_[3]);
        const __m128i factor = _mm_set1_epi32(static_cast<int>(leap.multiplier));
        const __m128i increment = _mm_set1_epi32(static_cast<int>(leap.increment));
        for (auto& lane : states_) {
            lane = _mm_add_epi32(multiply<Sse41>(lane, factor), increment);
        }
    }

private:
    // The low 32 bits of each lane's product with `factor` (the same in
    // every lane). SSE4.1 has the instruction; SSE2 multiplies only lanes 0
    // and 2 into 64 bits at once.
    template <bool Sse41> TESTDATA_INLINE_BODY static __m128i multiply(__m128i lanes, __m128i factor) noexcept
    {
        if constexpr (Sse41) {
#if defined(__GNUC__) || defined(__clang__)
            // GCC and clang take SSE4.1's intrinsics only in a function
            // marked for it, which this is not; the vector product becomes
            // pmulld once inlined into one that is.
            using Words = unsigned __attribute__((vector_size(16)));
            return std::bit_cast<__m128i>(std::bit_cast<Words>(lanes) * std::bit_cast<Words>(factor));
#else
            return _mm_mullo_epi32(lanes, factor);
#endif
        }
        const __m128i even = _mm_mul_epu32(lanes, factor);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), factor);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }

    static constexpr RandomSource::Leap leap = RandomSource::leap(lanes);
    __m128i states_[4];
};
#endif

} // namespace testdata

#endif
