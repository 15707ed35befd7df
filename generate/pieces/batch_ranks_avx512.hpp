// The batched selection's rank resolution in AVX-512 (BW): a batch's ranks
// in the 32 lanes of one register, each draw inserted by one permute, one
// masked compare and one masked blend. Included inside its set's namespace
// and target region, after <cstdint> and the AVX-512 intrinsics: the
// processor's own, or the emulation the tests build on any x86-64 (SIMDe,
// with its native names). Masks are held as std::uint32_t, which both take
// and give.
#ifndef TESTDATA_BATCH_RANKS_AVX512_HPP
#define TESTDATA_BATCH_RANKS_AVX512_HPP

// As the AVX2 kernel's Ranks (batch_ranks_avx2.hpp), in one register:
// t[k] = s[k] - k for the sorted ranks s at the batch's start; a draw r
// inserted at its place p (the lanes with t[k] <= r) leaves the lanes
// below, puts r in lane p and moves each lane above up one, less 1.
class Ranks {
public:
    Ranks() noexcept : lanes_(_mm512_set1_epi16(-1)) {}

    void add(const std::uint16_t* r) noexcept
    {
        // Lane k takes lane k - 1; lane 0 takes 0, where less 1 saturates
        // at 0 and the maximum with r gives r.
        alignas(64) static constexpr std::uint16_t from_below[32] = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                     10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                                                     21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
        const __m512i draw = _mm512_set1_epi16(static_cast<short>(*r));
        const __m512i up = _mm512_maskz_permutexvar_epi16(~std::uint32_t{1}, _mm512_load_si512(from_below), lanes_);
        const std::uint32_t below = _mm512_cmple_epu16_mask(lanes_, draw);
        lanes_ =
            _mm512_mask_mov_epi16(_mm512_max_epu16(_mm512_subs_epu16(up, _mm512_set1_epi16(1)), draw), below, lanes_);
    }

    // The ranks at the start, in increasing order, for the lanes used.
    void store(std::uint16_t* sorted) const noexcept
    {
        alignas(64) static constexpr std::uint16_t lane_numbers[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        _mm512_store_si512(sorted, _mm512_add_epi16(lanes_, _mm512_load_si512(lane_numbers)));
    }

private:
    __m512i lanes_;
};

#endif
