// The selection of the slots of kind B, by the chosen kernel.
#include "selection.hpp"

namespace testdata::generate {

void Selection::choose(RandomSource& rng, SlotChooser choose_slots)
{
    if (b_ == n_) {
        // Every slot becomes kind B whatever the draws; they are still made.
        rng.discard(static_cast<std::uint64_t>(b_));
        window_.used = 0;
        window_.frontier = n_;
    } else {
        choose_slots(window_, rng, b_, n_);
        window_.compact();
    }
    // No slot index reaches N: the end of the kept slots for KindScan.
    window_.index[window_.used] = n_;
}

} // namespace testdata::generate
