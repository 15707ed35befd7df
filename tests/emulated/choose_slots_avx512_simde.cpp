// The AVX-512 selection kernel's own source built on SIMDe's emulation of
// the AVX-512 intrinsics, for the tests: any x86-64 runs it, so the kernel
// is held to the plain one on every machine, not only where AVX-512 is.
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

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_in_batches<Ranks, Deletions<select_in_word>>(window, rng, b, n);
}

} // namespace testdata::generate::avx512_simde
