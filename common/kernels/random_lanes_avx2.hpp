// Draws of the random source in AVX2 lanes, for the kernels built for AVX2:
// sixteen chains in two registers. Included by each kernel file that uses
// it inside its set's namespace and target region, after <cstddef>,
// <cstdint>, <immintrin.h> and random_lanes.hpp.
#ifndef TESTDATA_RANDOM_LANES_AVX2_HPP
#define TESTDATA_RANDOM_LANES_AVX2_HPP

// Sixteen lanes of states, each leaping 16 steps.
class RandomLanesAvx2 {
public:
    static constexpr std::size_t lanes = 16;

    // As RandomLanes: starts with the draw rng.next() would give next.
    explicit RandomLanesAvx2(const RandomSource& rng) noexcept
    {
        const auto first = next_states<lanes>(rng);
        low_ = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first.data()));
        high_ = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first.data() + 8));
    }

    // The next 16 draws as 16-bit lanes, in the order in which
    // _mm256_packs_epi32 packs two registers of eight 32-bit lanes: draws
    // 0 to 3, 8 to 11, 4 to 7, then 12 to 15.
    __m256i next() noexcept
    {
        const __m256i fifteen_bits = _mm256_set1_epi32(RandomSource::max_value);
        // Below 32768, so the signed pack keeps them as they are.
        const __m256i draws = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(low_, 16), fifteen_bits),
                                                 _mm256_and_si256(_mm256_srli_epi32(high_, 16), fifteen_bits));
        const __m256i factor = _mm256_set1_epi32(static_cast<int>(leap.multiplier));
        const __m256i increment = _mm256_set1_epi32(static_cast<int>(leap.increment));
        low_ = _mm256_add_epi32(_mm256_mullo_epi32(low_, factor), increment);
        high_ = _mm256_add_epi32(_mm256_mullo_epi32(high_, factor), increment);
        return draws;
    }

private:
    static constexpr RandomSource::Leap leap = RandomSource::leap(lanes);
    __m256i low_;
    __m256i high_;
};

#endif
