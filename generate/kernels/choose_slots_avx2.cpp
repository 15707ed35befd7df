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

#include "kernels/batch_draws.hpp"
#include "kernels/rank_search_plain.hpp"

namespace {

unsigned select_by_deposit(std::uint64_t bits, unsigned rank) noexcept
{
    return static_cast<unsigned>(std::countr_zero(_pdep_u64(std::uint64_t{1} << rank, bits)));
}

// 32 running counts in two registers of 16 lanes.
struct Counts {
    __m256i low;
    __m256i high;

    static Counts load(const RunningCounts& counts) noexcept
    {
        const auto* lanes = reinterpret_cast<const __m256i*>(counts.data());
        return {_mm256_loadu_si256(lanes), _mm256_loadu_si256(lanes + 1)};
    }
    void store(RunningCounts& counts) const noexcept
    {
        auto* lanes = reinterpret_cast<__m256i*>(counts.data());
        _mm256_storeu_si256(lanes, low);
        _mm256_storeu_si256(lanes + 1, high);
    }

    // -1 in the lanes whose count is at most `rank`: a run from lane 0,
    // as counts never decrease.
    [[nodiscard]] Counts at_most(__m256i rank) const noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        // count <= rank exactly when count - rank, saturated at 0, is 0.
        return {_mm256_cmpeq_epi16(_mm256_subs_epu16(low, rank), zero),
                _mm256_cmpeq_epi16(_mm256_subs_epu16(high, rank), zero)};
    }
    // The last lane of such a run.
    [[nodiscard]] std::size_t last() const noexcept
    {
        const std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                                   std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
        return static_cast<std::size_t>(std::countr_one(mask)) / 2 - 1;
    }
    // One less in the lanes after a run `at_most`, where in use: the lanes
    // that hold 0xFFFF hold no entry yet, and stay above every rank.
    void uncount_after(const Counts& at_most) noexcept
    {
        const __m256i unused = _mm256_set1_epi16(-1);
        low = _mm256_add_epi16(
            low, _mm256_andnot_si256(_mm256_or_si256(at_most.low, _mm256_cmpeq_epi16(low, unused)), unused));
        high = _mm256_add_epi16(
            high, _mm256_andnot_si256(_mm256_or_si256(at_most.high, _mm256_cmpeq_epi16(high, unused)), unused));
    }
};

// Deletes the entries of a batch's sorted ranks from the highest down, each
// found by its group, word and bit, with the compares of each search used
// again for the counts that the deletion lowers. The group counts are
// searched as the batch found them, so that no search waits on the
// deletion before it; the live ones stay in registers meanwhile.
template <auto select_in_word> struct Deletions {
    static void remove(SlotWindow& w, const std::uint16_t* sorted, std::size_t count) noexcept
    {
        const Counts groups_at_start = Counts::load(w.group_before);
        Counts groups = groups_at_start;
        for (std::size_t i = count; i-- > 0;) {
            std::uint32_t rank = sorted[i];
            const Counts group_run = groups_at_start.at_most(_mm256_set1_epi16(static_cast<short>(rank)));
            const std::size_t group = group_run.last();
            groups.uncount_after(group_run);
            rank -= w.group_before[group];
            RunningCounts& word_counts = w.word_before[group];
            Counts words = Counts::load(word_counts);
            const Counts word_run = words.at_most(_mm256_set1_epi16(static_cast<short>(rank)));
            const std::size_t word_in_group = word_run.last();
            rank -= word_counts[word_in_group];
            words.uncount_after(word_run);
            words.store(word_counts);
            const std::size_t word = group * SlotWindow::group_words + word_in_group;
            w.live[word] &= ~(std::uint64_t{1} << select_in_word(w.live[word], rank));
        }
        groups.store(w.group_before);
        w.live_count -= count;
    }
};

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
