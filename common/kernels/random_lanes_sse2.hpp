// Draws of the random source in SSE2 lanes, for the x86-64 kernels: sixteen
// chains in four registers, with the 32-bit product each kernel brings.
// Included by each kernel file that uses it inside its set's namespace and
// target region, after <cstddef>, <cstdint>, <emmintrin.h>,
// random_lanes.hpp and lane_groups_generic.hpp.
#ifndef TESTDATA_RANDOM_LANES_SSE2_HPP
#define TESTDATA_RANDOM_LANES_SSE2_HPP

// The low 32 bits of each lane's product with `factor`: SSE2 has no such
// instruction, and multiplies only lanes 0 and 2 into 64 bits at once. A
// kernel built for SSE4.1 brings its own product, pmulld.
struct Sse2Product {
    static __m128i low32(__m128i lanes, __m128i factor) noexcept
    {
        const __m128i even = _mm_mul_epu32(lanes, factor);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), factor);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }
};

// Sixteen lanes of states, each leaping 16 steps: the four registers'
// chains of multiplications overlap.
template <class Product> class RandomLanesSse2 {
public:
    static constexpr std::size_t lanes = 16;

    // As RandomLanes: starts with the draw rng.next() would give next.
    explicit RandomLanesSse2(const RandomSource& rng) noexcept
    {
        const auto first = next_states<lanes>(rng);
        for (std::size_t r = 0; r < 4; ++r) {
            states_[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first.data()) + r);
        }
    }

    // The next 16 draws in order, as 16-bit lanes: eight in `low`, then
    // eight in `high`.
    void next(__m128i& low, __m128i& high) noexcept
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
            lane = _mm_add_epi32(Product::low32(lane, factor), increment);
        }
    }

private:
    static constexpr RandomSource::Leap leap = RandomSource::leap(lanes);
    __m128i states_[4];
};

// As in_lane_groups() over RandomLanesSse2, with each group's draws in two
// halves of eight, in order: half(draws, k) for items k to k + 7.
template <class Product, class Half, class One>
void in_lane_halves(RandomSource& rng, std::size_t count, Half half, One one) noexcept
{
    in_lane_groups<RandomLanesSse2<Product>>(
        rng, count,
        [&](RandomLanesSse2<Product>& draws, std::size_t k) {
            __m128i low;
            __m128i high;
            draws.next(low, high);
            half(low, k);
            half(high, k + 8);
        },
        one);
}

#endif
