// The selection of the slots of kind B, by the chosen kernel.
#include "selection.hpp"

namespace testdata::generate {

void Selection::choose(RandomSource& rng, SlotChooser choose_slots)
{
    if (b_ == n_) {
        // Every slot becomes kind B whatever the draws; they are still made.
        rng.discard(static_cast<std::uint64_t>(b_));
        window_.choose_every_slot(n_);
    } else {
        choose_slots(window_, rng, b_, n_);
    }
    window_.finish(n_);
}

} // namespace testdata::generate
