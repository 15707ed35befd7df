// The selection kernels: the B selection draws over the slot window, in
// each form this build has.
#ifndef TESTDATA_CHOOSE_SLOTS_HPP
#define TESTDATA_CHOOSE_SLOTS_HPP

#include "build_target.hpp"
#include "random_source.hpp"
#include "slot_window.hpp"

#include <cstdint>

namespace testdata::generate {

// Makes the B selection draws among n slots on the window.
using SlotChooser = void (*)(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;

// Each makes the draws of a selection of b among n slots (0 <= b < n) on
// the window, with the same result: the plain searches; the count search
// in SSE2; that with BMI2's bit deposit for the select in a word; and the
// batched kernels (batch_draws_generic.hpp).
namespace plain {
void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;
} // namespace plain

#ifdef TESTDATA_X86_64
namespace sse2 {
void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;
} // namespace sse2

namespace bmi2 {
void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;
} // namespace bmi2

// In batches of 32 draws, for AVX2 with BMI2; the second with the
// broadword select in place of the deposit, for processors that run the
// deposit slowly.
namespace avx2 {
void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;
void choose_slots_broadword(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;
} // namespace avx2

// In batches of 32 draws, for AVX-512 (F, BW and VL) with BMI2.
namespace avx512 {
void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;
} // namespace avx512
#endif

} // namespace testdata::generate

#endif
