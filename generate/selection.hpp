// The choice of the slots of kind B: the result of a walk over all N slots
// for each draw, worked out in a window of fixed size.
#ifndef TESTDATA_SELECTION_HPP
#define TESTDATA_SELECTION_HPP

#include "random_source.hpp"
#include "rank_search.hpp"
#include "slot.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace testdata::generate {

// The kinds of the slots in index order, once the draws are made. A small
// value, meant to live in the listing loop's local variables.
class KindScan {
public:
    // `kept`: the slots of kind G below `frontier`, increasing, then a value
    // that no slot index matches. Every slot from `frontier` on is of kind G.
    KindScan(const std::int32_t* kept, std::int32_t frontier) noexcept : next_(kept), frontier_(frontier) {}

    // Call with i = 0, 1, 2, ...; without a branch on the kind, which is as
    // unpredictable as the draws.
    Kind kind_of(std::int32_t i) noexcept
    {
        const bool kept = *next_ == i;
        next_ += static_cast<int>(kept);
        return static_cast<Kind>(static_cast<int>(!kept) & static_cast<int>(i < frontier_));
    }

private:
    const std::int32_t* next_;
    std::int32_t frontier_;
};

// How the selection finds a set bit of a given rank within a word: the
// deposit needs BMI2 (fast_bit_deposit()).
enum class WordSearch { broadword, deposit };

// The deposit where this processor runs it fast, else the broadword search.
WordSearch fastest_word_search() noexcept;

// Each draw turns the r-th slot still of kind G into kind B, as a walk would.
// A draw is below 32768, so the chosen slot is always among the first 32768
// still of kind G: only that window is kept, as entries in index order with
// a bitmap of those still of kind G and running counts of its set bits, and
// everything past the window is known to be of kind G. Memory is fixed
// whatever B and N.
class Selection {
public:
    // Needs 0 <= n and b <= n; b <= 0 chooses nothing.
    Selection(std::int32_t b, std::int32_t n);

    // Makes the B selection draws; every search gives the same result.
    void choose(RandomSource& rng, WordSearch search = fastest_word_search());

    // The kinds, after choose(); valid while the selection lives.
    [[nodiscard]] KindScan kinds() const noexcept { return {index_.get(), frontier_}; }

    // The first slot past the window, after choose(): it and every later
    // slot are of kind G.
    [[nodiscard]] std::int32_t frontier() const noexcept { return frontier_; }

    // Entries are counted by group of this many words, and by word within
    // each group.
    static constexpr std::size_t group_words = std::tuple_size_v<RunningCounts>;
    static constexpr std::size_t groups = std::tuple_size_v<RunningCounts>;

private:
    void append_live(std::size_t entry);
    void clear_live(std::size_t entry);
    template <class WordSearch> [[nodiscard]] std::size_t select(std::uint32_t rank) const;
    template <class WordSearch> void draw_all(RandomSource& rng);
    void draw_all_deposit(RandomSource& rng);
    void mark_front_live(std::size_t count);
    void compact();

    std::int32_t b_;
    std::int32_t n_;
    // Slot index of each entry, increasing; left uninitialised, so that a
    // short listing touches only the pages it uses.
    std::unique_ptr<std::int32_t[]> index_;
    std::vector<std::uint64_t> live_; // bit set: entry still of kind G
    // Live entries before each group, and before each word of a group
    // within the group.
    RunningCounts group_before_{};
    std::array<RunningCounts, groups> word_before_{};
    std::size_t live_count_ = 0; // entries still of kind G
    std::size_t used_ = 0;       // entries filled
    std::int32_t frontier_ = 0;  // first slot not yet in the window
};

} // namespace testdata::generate

#endif
