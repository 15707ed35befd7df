// generate's SSE2 kernel set, for every x86-64: the selection's counts
// searched in SSE2 and the word by the broadword select; the value draws in
// SSE2 lanes with SSE2's emulated 32-bit product; four pairs' entries in one
// multiply-add.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET sse2
#include "kernels/kernel_set_begin.hpp"

#include "kernels/lane_groups_generic.hpp"
#include "kernels/random_lanes_sse2.hpp"
#include "pieces/count_search_sse2.hpp"
#include "pieces/pair_copies_generic.hpp"
#include "pieces/value_lanes_sse2.hpp"
#include "pieces/window_draws_generic.hpp"
#include "pieces/word_select_generic.hpp"

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most_sse2, select_in_word>(window, rng, b, n);
}

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_value_lanes<Sse2Product>(rng, values, count, shift);
}

char* put_pairs(char* cursor, const std::uint16_t* offsets, std::size_t pairs, const LinePair* table) noexcept
{
    const auto* const bytes = reinterpret_cast<const char*>(table);
    // Each pair's first offset weighted by 101, in 16-bit lanes.
    const __m128i weights = _mm_set1_epi32(0x00010000 | static_cast<int>(lines.size()));
    std::size_t k = 0;
    for (; pairs - k >= 4; k += 4) {
        alignas(16) std::array<std::uint32_t, 4> at{};
        _mm_store_si128(reinterpret_cast<__m128i*>(at.data()),
                        _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 2 * k)), weights));
        for (std::size_t j = 0; j < 4; ++j) {
            std::memcpy(cursor + j * 2 * line_length, bytes + at[j], pair_copy_size);
        }
        cursor += 8 * line_length;
    }
    return copy_pairs(cursor, offsets + 2 * k, pairs - k, table);
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static constexpr KernelSet set{
        {TESTDATA_KERNEL_SET_NAME}, this_set::choose_slots, this_set::draw_values, this_set::put_pairs};
    return set;
}
#endif
