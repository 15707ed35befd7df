// The batched selection kernel built for AVX-512 (F, BW and VL) with BMI2:
// a batch's ranks resolved in one register of 32 lanes, its deletions as
// the AVX2 kernel makes them, the word by the bit deposit. (Deletions with
// the 32 counts in one register and masked compares measured slower on
// Zen 4, whose 512-bit operations take two passes.)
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

TESTDATA_TARGET_REGION(TESTDATA_TARGET_AVX512)
namespace testdata::generate::avx512 {

#include "batch_deletions_avx2.hpp"
#include "batch_draws_generic.hpp"
#include "batch_ranks_avx512.hpp"
#include "word_select_bmi2.hpp"

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_by_deposit>>(window, rng, b, n);
}

} // namespace testdata::generate::avx512
TESTDATA_END_TARGET_REGION
#endif
