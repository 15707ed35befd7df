// generate's AVX2 kernel set for processors that run BMI2's bit deposit
// slowly: the AVX2 set's batched selection with the word found by the
// broadword select; the SSE4.1 set's value draws and the SSE2 set's pair
// writer.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET avx2_broadword
#include "kernels/kernel_set_begin.hpp"

#include "pieces/batch_deletions_avx2.hpp"
#include "pieces/batch_draws_generic.hpp"
#include "pieces/batch_ranks_avx2.hpp"
#include "pieces/word_select_generic.hpp"

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_in_word>>(window, rng, b, n);
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_SELECTION_SET_ENTRY(0, false)
#endif
