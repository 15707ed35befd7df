// The selection kernels built for AVX2 and BMI2: the draws in batches of 32
// whose ranks are resolved in 16-bit lanes, the counts searched in 256-bit
// registers, the word by the bit deposit or, where that is slow, by the
// broadword select.
#include "choose_slots.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "instruction_sets.hpp"
#include "random_source.hpp"
#include "slot_window.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

TESTDATA_TARGET_REGION(TESTDATA_TARGET_AVX2)
namespace testdata::generate::avx2 {

#include "batch_deletions_avx2.hpp"
#include "batch_draws_generic.hpp"
#include "batch_ranks_avx2.hpp"
#include "word_select_bmi2.hpp"
#include "word_select_generic.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_by_deposit>>(window, rng, b, n);
}

void choose_slots_broadword(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_in_word>>(window, rng, b, n);
}

} // namespace testdata::generate::avx2
TESTDATA_END_TARGET_REGION
#endif
