// The batched selection's rank resolution in AVX2: a batch's ranks in the
// 32 lanes of two registers, each draw inserted by one compare, one shift
// and one blend. Included by the kernel files that use it inside their
// set's namespace and target region (AVX2 or wider), after <cstdint> and
// the intrinsics.
#ifndef TESTDATA_BATCH_RANKS_AVX2_HPP
#define TESTDATA_BATCH_RANKS_AVX2_HPP

// A batch's ranks at its start, in 32 lanes of two registers, sorted, each
// less its lane number: t[k] = s[k] - k for the sorted ranks s, which never
// decreases. A draw r among the slots left then becomes the rank r + p at
// the start, where p, its place among the sorted ranks, is the number of
// lanes with t[k] <= r; inserted there, it leaves the lanes below as they
// are, puts r itself in lane p, and moves each lane above up one, less 1.
// That is one compare, one shift and one blend a draw, in the vector
// registers alone. Lanes not yet used hold 0xFFFF less at most 32, above
// every rank.
class Ranks {
public:
    Ranks() noexcept : low_(_mm256_set1_epi16(-1)), high_(_mm256_set1_epi16(-1)) {}

    void add(const std::uint16_t* r) noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i one = _mm256_set1_epi16(1);
        const __m256i draw = _mm256_set1_epi16(static_cast<short>(*r));
        // Shifted up one lane, 0 into lane 0: at lane 0, less 1 saturates
        // at 0, and the maximum with r gives r.
        const __m256i up_low = _mm256_alignr_epi8(low_, _mm256_permute2x128_si256(low_, low_, 0x08), 14);
        const __m256i up_high = _mm256_alignr_epi8(high_, _mm256_permute2x128_si256(low_, high_, 0x21), 14);
        const auto insert = [&](__m256i lanes, __m256i up) {
            // The saturated compare of last_at_most_sse2().
            const __m256i below = _mm256_cmpeq_epi16(_mm256_subs_epu16(lanes, draw), zero);
            return _mm256_blendv_epi8(_mm256_max_epu16(_mm256_subs_epu16(up, one), draw), lanes, below);
        };
        low_ = insert(low_, up_low);
        high_ = insert(high_, up_high);
    }

    // The ranks at the start, in increasing order, for the lanes used.
    void store(std::uint16_t* sorted) const noexcept
    {
        const __m256i lanes_low = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i lanes_high = _mm256_add_epi16(lanes_low, _mm256_set1_epi16(16));
        _mm256_store_si256(reinterpret_cast<__m256i*>(sorted), _mm256_add_epi16(low_, lanes_low));
        _mm256_store_si256(reinterpret_cast<__m256i*>(sorted + 16), _mm256_add_epi16(high_, lanes_high));
    }

private:
    __m256i low_;
    __m256i high_;
};

#endif
