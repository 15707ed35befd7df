// The selection kernel in plain arithmetic: the counts searched in a loop,
// the word by the broadword select.
#include "generate/kernels/choose_slots.hpp"

#include "common/random_source.hpp"
#include "generate/slot_window.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace testdata::generate::plain {

#include "generate/kernels/count_search_generic.hpp"
#include "generate/kernels/window_draws_generic.hpp"
#include "generate/kernels/word_select_generic.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most, select_in_word>(window, rng, b, n);
}

} // namespace testdata::generate::plain
