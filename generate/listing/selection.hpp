// The choice of the slots of kind B: the result of a walk over all N slots
// for each draw, worked out in a window of fixed size.
#ifndef TESTDATA_SELECTION_HPP
#define TESTDATA_SELECTION_HPP

#include "kind.hpp"
#include "random_source.hpp"
#include "window/choose_slots.hpp"
#include "window/slot_window.hpp"

#include <cstdint>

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

    // The next slot still of kind G below the frontier, or a value past
    // every slot: every slot before it that kind_of() has not passed yet
    // and that is below the frontier is of kind B.
    [[nodiscard]] std::int32_t next_kept() const noexcept { return *next_; }

private:
    const std::int32_t* next_;
    std::int32_t frontier_;
};

// Each draw turns the r-th slot still of kind G into kind B, as a walk would,
// on a SlotWindow.
class Selection {
public:
    // Needs 0 <= n and b <= n; b <= 0 chooses nothing.
    Selection(std::int32_t b, std::int32_t n) : b_(b), n_(n), window_(n) {}

    // Makes the B selection draws by `choose_slots`; every form gives the
    // same result.
    void choose(RandomSource& rng, SlotChooser choose_slots);

    // The kinds, after choose(); valid while the selection lives.
    [[nodiscard]] KindScan kinds() const noexcept { return {window_.slots(), window_.frontier()}; }

    // The first slot past the window, after choose(): it and every later
    // slot are of kind G.
    [[nodiscard]] std::int32_t frontier() const noexcept { return window_.frontier(); }

private:
    std::int32_t b_;
    std::int32_t n_;
    SlotWindow window_;
};

} // namespace testdata::generate

#endif
