// generate's BMI2 kernel set: the selection's counts searched in SSE2, the
// word by BMI2's bit deposit, and the whole loop with BMI2's shifts and bit
// counts; the SSE4.1 set's value draws and the SSE2 set's pair writer.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET bmi2
#include "kernels/kernel_set_begin.hpp"

#include "pieces/count_search_sse2.hpp"
#include "pieces/window_draws_generic.hpp"
#include "pieces/word_select_bmi2.hpp"

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most_sse2, select_by_deposit>(window, rng, b, n);
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_SELECTION_SET_ENTRY(0, true)
#endif
