// The selection kernel in plain arithmetic: the counts searched in a loop,
// the word by the broadword select.
#include "kernels/choose_slots.hpp"

#include "kernels/rank_search_plain.hpp"
#include "kernels/window_draws.hpp"

namespace testdata::generate::plain {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<generate::last_at_most, generate::select_in_word>(window, rng, b, n);
}

} // namespace testdata::generate::plain
