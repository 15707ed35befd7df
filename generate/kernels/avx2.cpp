// generate's AVX2 kernel set, for AVX2 with BMI2: the selection's draws in
// batches of 32 whose ranks are resolved in 16-bit lanes, the counts
// searched in 256-bit registers, the word by the bit deposit; the SSE4.1
// set's value draws and the SSE2 set's pair writer.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET avx2
#include "kernels/kernel_set_begin.hpp"

#include "pieces/batch_deletions_avx2.hpp"
#include "pieces/batch_draws_generic.hpp"
#include "pieces/batch_ranks_avx2.hpp"
#include "pieces/word_select_bmi2.hpp"

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_by_deposit>>(window, rng, b, n);
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static const KernelSet set =
        selection_set({TESTDATA_KERNEL_SET_NAME, this_set::target, 0, true}, this_set::choose_slots);
    return set;
}
#endif
