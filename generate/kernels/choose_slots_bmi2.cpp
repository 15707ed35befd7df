// The selection kernel built for BMI2: the counts searched in SSE2, the
// word by the bit deposit, and the whole loop with BMI2's shifts and bit
// counts.
#include "choose_slots.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "instruction_sets.hpp"
#include "random_source.hpp"
#include "slot_window.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

TESTDATA_TARGET_REGION(TESTDATA_TARGET_BMI2)
namespace testdata::generate::bmi2 {

#include "count_search_sse2.hpp"
#include "window_draws_generic.hpp"
#include "word_select_bmi2.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most_sse2, select_by_deposit>(window, rng, b, n);
}

} // namespace testdata::generate::bmi2
TESTDATA_END_TARGET_REGION
#endif
