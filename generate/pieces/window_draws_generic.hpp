// The selection's draws one at a time over the slot window, the body of the
// unbatched selection kernels, each of which brings its own searches.
// Included by each of them inside its set's namespace and target region,
// after <cstddef>, <cstdint>, random_source.hpp and slot_window.hpp, so
// that each set compiles a copy of its own for its own instructions.
#ifndef TESTDATA_WINDOW_DRAWS_GENERIC_HPP
#define TESTDATA_WINDOW_DRAWS_GENERIC_HPP

// The entry that has exactly `rank` live entries before it: its group, its
// word within the group and its bit within the word, each found without a
// branch that depends on the draw, by the kernel's searches: a count
// search as last_at_most() and a select in a word as select_in_word().
template <auto search_counts, auto select_bit> std::size_t select(const SlotWindow& w, std::uint32_t rank) noexcept
{
    const std::size_t group = search_counts(w.group_counts(), static_cast<std::uint16_t>(rank));
    rank -= w.group_counts()[group];
    const std::size_t word_in_group = search_counts(w.word_counts(group), static_cast<std::uint16_t>(rank));
    rank -= w.word_counts(group)[word_in_group];
    const std::size_t word = group * SlotWindow::group_words + word_in_group;
    return word * 64 + select_bit(w.live_word(word), rank);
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
        w.clear_live(select<search_counts, select_bit>(w, draw < remaining ? draw : draw % remaining));
        if (w.frontier() < n) {
            if (w.entries() == SlotWindow::capacity) {
                w.compact();
            }
            w.append_frontier_slot();
        }
    }
    rng = draws;
}

#endif
