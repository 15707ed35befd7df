// The selection's draws one at a time over the slot window, the body of the
// unbatched selection kernels, each of which brings its own searches.
// Included by each of them inside its set's namespace and target region,
// after <cstddef>, <cstdint>, random_source.hpp and slot_window.hpp, so
// that each set compiles a copy of its own for its own instructions.
#ifndef TESTDATA_WINDOW_DRAWS_GENERIC_HPP
#define TESTDATA_WINDOW_DRAWS_GENERIC_HPP

// Takes one from the counts of the positions after `after` (0 to 31) that
// are in use: 32 lanes of 16 bits with no branch, which compilers turn into
// a few vector operations when every operand is 16 bits wide.
inline void uncount_after(RunningCounts& before, std::size_t after) noexcept
{
    const auto last = static_cast<std::uint16_t>(after);
    for (std::size_t k = 0; k < before.size(); ++k) {
        const bool after_it = static_cast<std::uint16_t>(k) > last && before[k] != SlotWindow::unused;
        before[k] = static_cast<std::uint16_t>(before[k] - (after_it ? 1 : 0));
    }
}

// Entries are appended in order at the end, past which every count reads
// as `unused`: an append then only starts the count of a word or group it
// opens.
inline void append_live(SlotWindow& w, std::size_t entry) noexcept
{
    const std::size_t group = entry / SlotWindow::group_entries;
    const std::size_t word = entry / 64;
    if (entry % SlotWindow::group_entries == 0) {
        w.group_before[group] = static_cast<std::uint16_t>(w.live_count);
    }
    if (entry % 64 == 0) {
        w.word_before[group][word % SlotWindow::group_words] =
            static_cast<std::uint16_t>(w.live_count - w.group_before[group]);
    }
    w.live[word] |= std::uint64_t{1} << (entry % 64);
    ++w.live_count;
}

inline void clear_live(SlotWindow& w, std::size_t entry) noexcept
{
    w.live[entry / 64] &= ~(std::uint64_t{1} << (entry % 64));
    --w.live_count;
    uncount_after(w.group_before, entry / SlotWindow::group_entries);
    uncount_after(w.word_before[entry / SlotWindow::group_entries], entry / 64 % SlotWindow::group_words);
}

// The entry that has exactly `rank` live entries before it: its group, its
// word within the group and its bit within the word, each found without a
// branch that depends on the draw, by the kernel's searches: a count
// search as last_at_most() and a select in a word as select_in_word().
template <auto search_counts, auto select_bit> std::size_t select(const SlotWindow& w, std::uint32_t rank) noexcept
{
    const std::size_t group = search_counts(w.group_before, static_cast<std::uint16_t>(rank));
    rank -= w.group_before[group];
    const std::size_t word_in_group = search_counts(w.word_before[group], static_cast<std::uint16_t>(rank));
    rank -= w.word_before[group][word_in_group];
    const std::size_t word = group * SlotWindow::group_words + word_in_group;
    return word * 64 + select_bit(w.live[word], rank);
}

// Makes draws k = 0 to b - 1 of a selection among n slots: each turns the
// r-th slot still of kind G into kind B, as a walk over all slots would.
// Needs 0 <= b < n.
template <auto search_counts, auto select_bit>
void draw_all(SlotWindow& w, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    // A local copy: the stores of slot indices could alias its state.
    RandomSource draws = rng;
    for (std::int32_t k = 0; k < b; ++k) {
        // Slots still of kind G; the window holds the first min(32768, that).
        const auto remaining = static_cast<std::uint32_t>(n - k);
        // While 32768 or more are left the remainder is the draw itself: no
        // division, whose latency would hold up the draw.
        const std::uint32_t draw = draws.next();
        clear_live(w, select<search_counts, select_bit>(w, draw < remaining ? draw : draw % remaining));
        if (w.frontier < n) {
            if (w.used == SlotWindow::capacity) {
                w.compact();
            }
            w.index[w.used] = w.frontier++;
            append_live(w, w.used);
            ++w.used;
        }
    }
    rng = draws;
}

#endif
