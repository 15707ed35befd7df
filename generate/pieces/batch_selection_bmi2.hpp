// The batched selection kernel of the sets that resolve a batch's ranks in
// vector lanes and find each word's bit by BMI2's deposit: its draws in
// batches (batch_draws_generic.hpp), the set's own Ranks, the AVX2
// deletions. Included by each such set inside its namespace and target
// region, after those pieces and word_select_bmi2.hpp.
#ifndef TESTDATA_BATCH_SELECTION_BMI2_HPP
#define TESTDATA_BATCH_SELECTION_BMI2_HPP

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_by_deposit>>(window, rng, b, n);
}

} // namespace

#endif
