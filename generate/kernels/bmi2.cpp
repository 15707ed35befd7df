// generate's BMI2 kernel set: the selection's counts searched in SSE2, the
// word by BMI2's bit deposit, and the whole loop with BMI2's shifts and bit
// counts; the SSE4.1 set's value draws and the SSE2 set's pair writer.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
TESTDATA_TARGET_REGION(TESTDATA_TARGET_BMI2)
namespace testdata::generate::bmi2 {

constexpr Features target = needs_of(TESTDATA_TARGET_BMI2);

#include "pieces/count_search_sse2.hpp"
#include "pieces/window_draws_generic.hpp"
#include "pieces/word_select_bmi2.hpp"

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most_sse2, select_by_deposit>(window, rng, b, n);
}

} // namespace

} // namespace testdata::generate::bmi2
TESTDATA_END_TARGET_REGION

// The entry, built for the baseline as every caller of the table is.
const testdata::generate::KernelSet& testdata::generate::bmi2_kernel_set() noexcept
{
    static const Features needs = sse41_kernel_set().needs | bmi2::target;
    static const KernelSet set{
        {"bmi2", needs, 0, true}, bmi2::choose_slots, sse41_kernel_set().draw_values, sse2_kernel_set().put_pairs};
    return set;
}
#endif
