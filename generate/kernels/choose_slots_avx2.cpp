// The selection kernels built for AVX2 and BMI2: the draws in batches of 32
// whose ranks are resolved in 16-bit lanes, the counts searched in 256-bit
// registers, the word by the bit deposit or, where that is slow, by the
// broadword select.
#include "kernels/choose_slots.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "instruction_sets.hpp"
#include "random_source.hpp"
#include "slot_window.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

TESTDATA_TARGET_REGION(TESTDATA_TARGET_AVX2)
namespace testdata::generate::avx2 {

#include "kernels/batch_deletions_avx2.hpp"
#include "kernels/batch_draws.hpp"
#include "kernels/rank_search_plain.hpp"
#include "kernels/select_by_deposit_bmi2.hpp"

namespace {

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
            // lanes <= r exactly when lanes - r, saturated at 0, is 0.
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

} // namespace

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_by_deposit>>(window, rng, b, n);
}

void choose_slots_broadword(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_in_word>>(window, rng, b, n);
}

} // namespace testdata::generate::avx2
TESTDATA_END_TARGET_REGION
#endif
