// The window of the selection: the first 32768 slots still of kind G, as
// entries in index order with a bitmap of those still of kind G and running
// counts of its set bits.
#ifndef TESTDATA_SLOT_WINDOW_HPP
#define TESTDATA_SLOT_WINDOW_HPP

#include "random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

namespace testdata::generate {

// Counts of the entries before each of 32 positions: they never decrease,
// and the first is 0.
using RunningCounts = std::array<std::uint16_t, 32>;

// A draw is below 32768, so the slot a draw chooses is always among the
// first 32768 still of kind G: only those are kept, and everything past
// them is known to be of kind G. Memory is fixed whatever B and N. The
// selection kernels work on it (kernels/choose_slots.hpp).
struct SlotWindow {
    // A draw is below this, so no slot beyond the first this many still of
    // kind G can be chosen in one step.
    static constexpr std::size_t window = std::size_t{RandomSource::max_value} + 1;
    // Entries are appended as the window slides and compacted when full;
    // twice the window keeps compaction, which costs one pass, to once per
    // `window` draws at least.
    static constexpr std::size_t capacity = 2 * window;
    // Entries are counted by group of this many words, and by word within
    // each group. A group's words and the window's groups are each as many
    // as one set of running counts holds, so that each search is over 32
    // counts.
    static constexpr std::size_t group_words = std::tuple_size_v<RunningCounts>;
    static constexpr std::size_t group_entries = group_words * 64;
    static constexpr std::size_t groups = capacity / group_entries;
    static_assert(groups == std::tuple_size_v<RunningCounts>);
    // The count of a word or group that holds no entry yet: above every
    // rank.
    static constexpr std::uint16_t unused = 0xFFFF;

    // The first min(n, 32768) slots, all of kind G.
    explicit SlotWindow(std::int32_t n);

    // The first `count` entries live, counted, and no others.
    void mark_front_live(std::size_t count);

    // Drops the entries no longer of kind G and counts the rest afresh.
    void compact();

    // Slot index of each entry, increasing; left uninitialised, so that a
    // short listing touches only the pages it uses.
    std::unique_ptr<std::int32_t[]> index;
    std::vector<std::uint64_t> live; // bit set: entry still of kind G
    // Live entries before each group, and before each word of a group
    // within the group.
    alignas(64) RunningCounts group_before{};
    alignas(64) std::array<RunningCounts, groups> word_before{};
    std::size_t live_count = 0; // entries still of kind G
    std::size_t used = 0;       // entries filled
    std::int32_t frontier = 0;  // first slot not yet in the window
};

} // namespace testdata::generate

#endif
