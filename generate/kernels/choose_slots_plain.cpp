// The selection kernel in plain arithmetic: the counts searched in a loop,
// the word by the broadword select.
#include "choose_slots.hpp"

#include "random_source.hpp"
#include "slot_window.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace testdata::generate::plain {

#include "count_search_generic.hpp"
#include "window_draws_generic.hpp"
#include "word_select_generic.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most, select_in_word>(window, rng, b, n);
}

} // namespace testdata::generate::plain
