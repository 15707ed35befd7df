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
    // The chunk's entries are increasing: those below `left` come first.
    const std::int32_t* const begin = chunk.slots();
    const std::int32_t* const end = begin + chunk.entries();
    const std::int32_t* const past_left = std::lower_bound(begin, end, left);
    next_.resize(chunk.entries());
    std::int32_t* to = next_.data();
    for (const std::int32_t* from = begin; from != past_left; ++from) {
        *to++ = left_[static_cast<std::size_t>(*from)];
    }
    const std::int32_t shift = frontier_ - left;
    for (const std::int32_t* from = past_left; from != end; ++from) {
        *to++ = *from + shift;
    }
    // The chunk's frontier: every local slot from it on is still of kind G.
    if (chunk.frontier() < left) {
        next_.insert(next_.end(), left_.begin() + chunk.frontier(), left_.end());
    } else {
        frontier_ += chunk.frontier() - left;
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
