// The AVX-512 set's selection, from the pieces its unit is made of, built
// on SIMDe's emulation of the AVX-512 intrinsics, for the tests: any
// x86-64 runs it, so the kernel is held to the plain one on every machine,
// not only where AVX-512 is.
#include "choose_slots_avx512_simde.hpp"

#include "random_source.hpp"
#include "window/slot_window.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

// Built for the baseline: SIMDe's lanes are then plain loops and SSE2.
namespace testdata::generate::avx512_simde {

#include "pieces/batch_deletions_avx2.hpp"
#include "pieces/batch_draws_generic.hpp"
#include "pieces/batch_ranks_avx512.hpp"
#include "pieces/word_select_generic.hpp"

// SIMDe does not emulate BMI2: the broadword select stands in for the
// deposit, so that the set's own selection piece builds here as it is.
inline unsigned select_by_deposit(std::uint64_t bits, unsigned rank) noexcept
{
    return select_in_word(bits, rank);
}

#include "pieces/batch_selection_bmi2.hpp"

void emulated_choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    choose_slots(window, rng, b, n);
}

} // namespace testdata::generate::avx512_simde
