// The choice of the slots of kind B: the result of a walk over all N slots
// for each draw, worked out in a window of fixed size.
#ifndef TESTDATA_SELECTION_HPP
#define TESTDATA_SELECTION_HPP

#include "random_source.hpp"
#include "slot.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testdata::generate {

// Each draw turns the r-th slot still of kind G into kind B, as a walk would.
// A draw is below 32768, so the chosen slot is always among the first 32768
// still of kind G: only that window is kept, as entries in index order with
// a bitmap of those still of kind G and counts of its set bits by group, and
// everything past the window is known to be of kind G. Memory is fixed
// whatever B and N.
class Selection {
public:
    // Needs 0 <= n and b <= n; b <= 0 chooses nothing.
    Selection(std::int32_t b, std::int32_t n);

    // Makes the B selection draws.
    void choose(RandomSource& rng);

    // Kinds in index order: call with i = 0, 1, 2, ... after choose().
    Kind kind_of(std::int32_t i)
    {
        if (i >= frontier_) {
            return Kind::g;
        }
        // After choose() the live entries are exactly the window's slots, in
        // index order, at the front.
        if (cursor_ < used_ && index_[cursor_] == i) {
            ++cursor_;
            return Kind::g;
        }
        return Kind::b;
    }

private:
    void set_live(std::size_t entry);
    void clear_live(std::size_t entry);
    [[nodiscard]] std::size_t select(std::uint32_t rank) const;
    void mark_front_live(std::size_t count);
    void compact();

    std::int32_t b_;
    std::int32_t n_;
    std::vector<std::int32_t> index_;       // slot index of each entry, increasing
    std::vector<std::uint64_t> live_;       // bit set: entry still of kind G
    std::vector<std::uint8_t> word_live_;   // set bits per word of live_
    std::vector<std::uint32_t> group_live_; // set bits per group of entries
    std::size_t used_ = 0;                  // entries filled
    std::int32_t frontier_ = 0;             // first slot not yet in the window
    std::size_t cursor_ = 0;                // for kind_of
};

} // namespace testdata::generate

#endif
