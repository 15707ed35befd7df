// The selection kernels built for AVX2 and BMI2: the draws in batches of 32
// whose ranks are resolved in 16-bit lanes, the counts searched in 256-bit
// registers, the word by the bit deposit or, where that is slow, by the
// broadword select.
#include "kernels/choose_slots.hpp"

#include "kernels/batch_draws.hpp"
#include "kernels/rank_search_plain.hpp"

#include <bit>
#include <cstdint>
#include <immintrin.h>

namespace testdata::generate::avx2 {

namespace {

// The 32 counts as two registers of 16 lanes; the positions whose count is
// at most `rank` form a run from position 0, two mask bits a position.
std::size_t last_at_most_avx2(const RunningCounts& before, std::uint16_t rank) noexcept
{
    const __m256i limit = _mm256_set1_epi16(static_cast<short>(rank));
    const __m256i zero = _mm256_setzero_si256();
    const auto at_most = [&](std::size_t first) {
        // count <= rank exactly when count - rank, saturated at 0, is 0.
        const __m256i counts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before.data() + first));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_subs_epu16(counts, limit), zero)));
    };
    const std::uint64_t mask = at_most(0) | std::uint64_t{at_most(16)} << 32;
    return static_cast<std::size_t>(std::countr_one(mask)) / 2 - 1;
}

// As uncount_after() (kernels/window_draws.hpp), in two registers: the
// compiler's own vectors of that loop took twice the instructions.
void uncount_after_avx2(RunningCounts& before, std::size_t after) noexcept
{
    const __m256i last = _mm256_set1_epi16(static_cast<short>(after));
    const __m256i unused = _mm256_set1_epi16(-1);
    const auto update = [&](std::size_t first, __m256i positions) {
        auto* lanes = reinterpret_cast<__m256i*>(before.data() + first);
        const __m256i counts = _mm256_loadu_si256(lanes);
        // -1 in the lanes after `after` that are in use.
        const __m256i uncount =
            _mm256_andnot_si256(_mm256_cmpeq_epi16(counts, unused), _mm256_cmpgt_epi16(positions, last));
        _mm256_storeu_si256(lanes, _mm256_add_epi16(counts, uncount));
    };
    const __m256i low = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    update(0, low);
    update(16, _mm256_add_epi16(low, _mm256_set1_epi16(16)));
}

unsigned select_by_deposit(std::uint64_t bits, unsigned rank) noexcept
{
    return static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << rank, bits)));
}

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
    __m256i low_ = _mm256_set1_epi16(-1);
    __m256i high_ = _mm256_set1_epi16(-1);
};

} // namespace

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, last_at_most_avx2, select_by_deposit, uncount_after_avx2>(window, rng, b, n);
}

void choose_slots_broadword(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, last_at_most_avx2, generate::select_in_word, uncount_after_avx2>(window, rng, b, n);
}

} // namespace testdata::generate::avx2
