// The selection kernel in plain arithmetic: the counts searched in a loop,
// the word by the broadword select.
#include "kernels/choose_slots.hpp"

#include "random_source.hpp"
#include "slot_window.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace testdata::generate::plain {

#include "kernels/rank_search_plain.hpp"
#include "kernels/window_draws.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most, select_in_word>(window, rng, b, n);
}

} // namespace testdata::generate::plain
