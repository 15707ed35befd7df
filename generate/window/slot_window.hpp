// The window of the selection: the first 32768 slots still of kind G, as
// entries in index order with a bitmap of those still of kind G and running
// counts of its set bits, and the operations that keep those counts.
#ifndef TESTDATA_SLOT_WINDOW_HPP
#define TESTDATA_SLOT_WINDOW_HPP

#include "random_source.hpp"

#include <algorithm>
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
// selection kernels work on it (choose_slots.hpp).
class SlotWindow {
public:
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

    // The same over `storage`, room for `capacity` entries that outlives
    // the window: many windows in one allocation are given back in one
    // call, where each of its own would take a call of its own (and on
    // Linux a flush of every processor's address cache).
    SlotWindow(std::int32_t n, std::int32_t* storage);

    // As a new window of the first min(n, 32768) slots, in the memory this
    // one has: a run on many threads starts a window for every chunk.
    void restart(std::int32_t n);

    // The window's state is changed by these alone, and by a BatchDeletion
    // (below) for the batched deletions.

    // Drops the entries no longer of kind G and counts the rest afresh.
    void compact();

    // Makes `entry`, the next after the last one filled, the frontier's
    // slot, live. Entries are appended in order at the end, past which
    // every count reads as `unused`: an append then only starts the count
    // of a word or group it opens.
    void append_frontier_slot() noexcept
    {
        const std::size_t entry = used;
        index[entry] = frontier_++;
        const std::size_t group = entry / group_entries;
        const std::size_t word = entry / 64;
        if (entry % group_entries == 0) {
            group_before[group] = static_cast<std::uint16_t>(live_count);
        }
        if (entry % 64 == 0) {
            word_before[group][word % group_words] = static_cast<std::uint16_t>(live_count - group_before[group]);
        }
        live[word] |= std::uint64_t{1} << (entry % 64);
        ++live_count;
        used = entry + 1;
    }

    // Appends the next `count` slots from the frontier (at most 32), as
    // append_frontier_slot() does one at a time: the bitmap's words are set
    // whole, and the count of a word or group that an entry opens is the
    // live count at that entry. One entry at a time, each store to the
    // bitmap waited on the one before.
    void append_frontier_slots(std::size_t count) noexcept
    {
        const std::size_t first = used;
        const std::size_t end = first + count;
        for (std::size_t e = first; e < end; ++e) {
            index[e] = frontier_ + static_cast<std::int32_t>(e - first);
        }
        for (std::size_t e = first; e < end; e = (e / 64 + 1) * 64) {
            const std::size_t stop = std::min(end, (e / 64 + 1) * 64);
            const std::uint64_t ones = stop - e == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (stop - e)) - 1;
            live[e / 64] |= ones << (e % 64);
            if (e % 64 == 0) {
                // The live count at entry e.
                const auto live_here = static_cast<std::uint16_t>(live_count + (e - first));
                const std::size_t group = e / group_entries;
                if (e % group_entries == 0) {
                    group_before[group] = live_here;
                }
                word_before[group][e / 64 % group_words] = static_cast<std::uint16_t>(live_here - group_before[group]);
            }
        }
        used = end;
        live_count += count;
        frontier_ += static_cast<std::int32_t>(count);
    }

    // Turns a live entry's slot into kind B.
    void clear_live(std::size_t entry) noexcept
    {
        live[entry / 64] &= ~(std::uint64_t{1} << (entry % 64));
        --live_count;
        uncount_after(group_before, entry / group_entries);
        uncount_after(word_before[entry / group_entries], entry / 64 % group_words);
    }

    // Once every slot is of kind B, whatever the draws: none is kept.
    void choose_every_slot(std::int32_t n) noexcept
    {
        used = 0;
        frontier_ = n;
    }

    // After the last draw: the entries still of kind G, then `n`, which no
    // slot index reaches, as their end.
    void finish(std::int32_t n)
    {
        compact();
        index[used] = n;
    }

    // What the selection's searches read.
    [[nodiscard]] const RunningCounts& group_counts() const noexcept { return group_before; }
    [[nodiscard]] const RunningCounts& word_counts(std::size_t group) const noexcept { return word_before[group]; }
    [[nodiscard]] std::uint64_t live_word(std::size_t word) const noexcept { return live[word]; }
    // The slot indices of the entries filled, increasing (after finish(),
    // those still of kind G, with `n` after them).
    [[nodiscard]] const std::int32_t* slots() const noexcept { return index; }
    [[nodiscard]] std::size_t entries() const noexcept { return used; }
    // The first slot not yet in the window.
    [[nodiscard]] std::int32_t frontier() const noexcept { return frontier_; }

    // The batched deletions' own access, for one batch: the counts, which
    // they lower in vector registers, and the bitmap's bits, which they
    // clear; each deletion as clear_live() makes it. On its end the live
    // count is lowered by the batch, and a debug build checks every count.
    class BatchDeletion {
    public:
        BatchDeletion(SlotWindow& window, std::size_t count) noexcept : window_(window), count_(count) {}
        BatchDeletion(const BatchDeletion&) = delete;
        BatchDeletion& operator=(const BatchDeletion&) = delete;
        ~BatchDeletion()
        {
            window_.live_count -= count_;
            window_.check_counts();
        }
        [[nodiscard]] RunningCounts& group_counts() noexcept { return window_.group_before; }
        [[nodiscard]] RunningCounts& word_counts(std::size_t group) noexcept { return window_.word_before[group]; }
        [[nodiscard]] std::uint64_t live_word(std::size_t word) const noexcept { return window_.live[word]; }
        void clear_bit(std::size_t word, unsigned bit) noexcept { window_.live[word] &= ~(std::uint64_t{1} << bit); }

    private:
        SlotWindow& window_;
        std::size_t count_;
    };

private:
    // The first `count` entries live, counted, and no others.
    void mark_front_live(std::size_t count);

    // In a debug build, ends the process unless every count is the one the
    // bitmap gives; nothing in a release build.
    void check_counts() const noexcept
    {
#ifndef NDEBUG
        check_counts_against_bitmap();
#endif
    }
    void check_counts_against_bitmap() const noexcept;

    // Slot index of each entry, increasing; left uninitialised, so that a
    // short listing touches only the pages it uses.
    std::unique_ptr<std::int32_t[]> own_index;
    std::int32_t* index;
    std::vector<std::uint64_t> live; // bit set: entry still of kind G
    // Live entries before each group, and before each word of a group
    // within the group.
    alignas(64) RunningCounts group_before{};
    alignas(64) std::array<RunningCounts, groups> word_before{};
    std::size_t live_count = 0; // entries still of kind G
    std::size_t used = 0;       // entries filled
    std::int32_t frontier_ = 0; // first slot not yet in the window

    // Takes one from the counts of the positions after `after` (0 to 31)
    // that are in use: 32 lanes of 16 bits with no branch, which compilers
    // turn into a few vector operations when every operand is 16 bits wide.
    static void uncount_after(RunningCounts& before, std::size_t after) noexcept
    {
        const auto last = static_cast<std::uint16_t>(after);
        for (std::size_t k = 0; k < before.size(); ++k) {
            const bool after_it = static_cast<std::uint16_t>(k) > last && before[k] != unused;
            before[k] = static_cast<std::uint16_t>(before[k] - (after_it ? 1 : 0));
        }
    }
};

} // namespace testdata::generate

#endif
