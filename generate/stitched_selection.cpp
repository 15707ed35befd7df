// The selection stitched from chunks of its steps.
#include "stitched_selection.hpp"

#include <algorithm>

namespace testdata::generate {

StitchedSelection::StitchedSelection()
{
    // Allocated once, not as the selection runs, which stitches with no
    // allocation.
    left_.reserve(SlotWindow::capacity + 1);
    next_.reserve(SlotWindow::capacity + 1);
}

void StitchedSelection::stitch(const SlotWindow& chunk)
{
    // Local slot i is left_[i] below left_.size(), and the slots from the
    // frontier on after that.
    const auto left = static_cast<std::int32_t>(left_.size());
    next_.clear();
    for (std::size_t e = 0; e < chunk.used; ++e) {
        const std::int32_t local = chunk.index[e];
        next_.push_back(local < left ? left_[static_cast<std::size_t>(local)] : frontier_ + (local - left));
    }
    // The chunk's frontier: every local slot from it on is still of kind G.
    if (chunk.frontier < left) {
        next_.insert(next_.end(), left_.begin() + chunk.frontier, left_.end());
    } else {
        frontier_ += chunk.frontier - left;
    }
    left_.swap(next_);
}

void StitchedSelection::finish(std::int32_t n)
{
    left_.push_back(n);
}

KindScan StitchedSelection::kinds_from(std::int32_t first) const noexcept
{
    return {left_.data() + (std::lower_bound(left_.begin(), left_.end(), first) - left_.begin()), frontier_};
}

} // namespace testdata::generate
