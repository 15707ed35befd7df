// The deletions of the batched selection in AVX2: a batch's sorted ranks
// deleted from the highest down, with the 32 counts of a group or a word
// in two registers of 16 lanes. Included by the batched kernels inside
// their set's namespace and target region (AVX2 or wider), after <bit>,
// <cstddef>, <cstdint>, the intrinsics and slot_window.hpp.
#ifndef TESTDATA_BATCH_DELETIONS_AVX2_HPP
#define TESTDATA_BATCH_DELETIONS_AVX2_HPP

// 32 running counts in two registers of 16 lanes.
struct CountLanes {
    __m256i low;
    __m256i high;

    static CountLanes load(const RunningCounts& counts) noexcept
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
    [[nodiscard]] CountLanes at_most(__m256i rank) const noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        // The saturated compare of last_at_most_sse2().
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
    // that hold SlotWindow::unused hold no entry yet, and stay above every
    // rank.
    void uncount_after(const CountLanes& at_most) noexcept
    {
        const __m256i unused = _mm256_set1_epi16(static_cast<short>(SlotWindow::unused));
        const __m256i minus_one = _mm256_set1_epi16(-1);
        low = _mm256_add_epi16(
            low, _mm256_andnot_si256(_mm256_or_si256(at_most.low, _mm256_cmpeq_epi16(low, unused)), minus_one));
        high = _mm256_add_epi16(
            high, _mm256_andnot_si256(_mm256_or_si256(at_most.high, _mm256_cmpeq_epi16(high, unused)), minus_one));
    }
};

// Deletes the entries of a batch's sorted ranks from the highest down, each
// found by its group, word and bit, with the compares of each search used
// again for the counts that the deletion lowers. The group counts are
// searched as the batch found them, so that no search waits on the
// deletion before it; the live ones stay in registers meanwhile.
template <auto select_in_word> struct Deletions {
    static void remove(SlotWindow& window, const std::uint16_t* sorted, std::size_t count) noexcept
    {
        SlotWindow::BatchDeletion w(window, count);
        const CountLanes groups_at_start = CountLanes::load(w.group_counts());
        CountLanes groups = groups_at_start;
        for (std::size_t i = count; i-- > 0;) {
            std::uint32_t rank = sorted[i];
            const CountLanes group_run = groups_at_start.at_most(_mm256_set1_epi16(static_cast<short>(rank)));
            const std::size_t group = group_run.last();
            groups.uncount_after(group_run);
            rank -= w.group_counts()[group];
            RunningCounts& word_counts = w.word_counts(group);
            CountLanes words = CountLanes::load(word_counts);
            const CountLanes word_run = words.at_most(_mm256_set1_epi16(static_cast<short>(rank)));
            const std::size_t word_in_group = word_run.last();
            rank -= word_counts[word_in_group];
            words.uncount_after(word_run);
            words.store(word_counts);
            const std::size_t word = group * SlotWindow::group_words + word_in_group;
            w.clear_bit(word, select_in_word(w.live_word(word), rank));
        }
        groups.store(w.group_counts());
    }
};

#endif
