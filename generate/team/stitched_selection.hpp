// The selection put together from chunks of its steps, each solved by itself
// on a fresh window, in the order of the steps.
#ifndef TESTDATA_STITCHED_SELECTION_HPP
#define TESTDATA_STITCHED_SELECTION_HPP

#include "listing/selection.hpp"
#include "window/slot_window.hpp"

#include <cstdint>
#include <vector>

namespace testdata::generate {

// The steps from step s on make the selection that a fresh run over the N - s
// slots still of kind G makes with the same draws, with those slots numbered
// 0, 1, 2, ... in index order: which slots they are does not matter, only
// their order. So a chunk of steps can be solved alone, and its result, a
// window's, mapped back onto the slots.
class StitchedSelection {
public:
    StitchedSelection();

    // Takes the result of the chunk of steps that follows those taken so
    // far: its window after finish(), whose slots are numbered among those
    // still of kind G before the chunk.
    void stitch(const SlotWindow& chunk);

    // Once every slot is of kind B, whatever the draws.
    void choose_every_slot(std::int32_t n) noexcept { frontier_ = n; }

    // After the last chunk of a listing of `n` slots.
    void finish(std::int32_t n);

    // The kinds from slot `first` on, after finish(); valid while the
    // selection lives.
    [[nodiscard]] KindScan kinds_from(std::int32_t first) const noexcept;

    // Every slot from this one on is of kind G.
    [[nodiscard]] std::int32_t frontier() const noexcept { return frontier_; }

private:
    // The slots still of kind G below the frontier, increasing: never more
    // than the window holds, as the frontier is one past the last slot
    // chosen, which was among the first 32768 still of kind G, and those
    // below it only grow fewer. After finish(), then `n`.
    std::vector<std::int32_t> left_;
    std::vector<std::int32_t> next_; // the next left_, made by stitch()
    std::int32_t frontier_ = 0;
};

} // namespace testdata::generate

#endif
