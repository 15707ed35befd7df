// The selection kernel of any x86-64: the counts searched in SSE2, the word
// by the broadword select.
#include "choose_slots.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "random_source.hpp"
#include "slot_window.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace testdata::generate::sse2 {

#include "count_search_sse2.hpp"
#include "window_draws_generic.hpp"
#include "word_select_generic.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most_sse2, select_in_word>(window, rng, b, n);
}

} // namespace testdata::generate::sse2
#endif
