// generate's plain kernel set, for any processor: the selection's counts
// searched in a loop and the word by the broadword select; the value draws
// in interleaved chains of plain arithmetic; each pair's entry in plain
// arithmetic.
#include "generate_set_prelude.hpp"

#define TESTDATA_KERNEL_SET plain
#include "kernels/kernel_set_begin.hpp"

#include "kernels/lane_groups_generic.hpp"
#include "pieces/count_search_generic.hpp"
#include "pieces/pair_copies_generic.hpp"
#include "pieces/window_draws_generic.hpp"
#include "pieces/word_select_generic.hpp"

namespace {

void choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    draw_all<last_at_most, select_in_word>(window, rng, b, n);
}

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    // Four chains: a step's multiplication waits on the one before it, and
    // four keep the multiplier busy.
    using Lanes = RandomLanes<4>;
    in_lane_groups<Lanes>(
        rng, count,
        [&](Lanes& draws, std::size_t k) {
            const auto group = draws.next();
            for (std::size_t j = 0; j < Lanes::lanes; ++j) {
                values[k + j] = static_cast<std::uint16_t>(group[j] % 101 << shift);
            }
        },
        [&](std::size_t k) { values[k] = static_cast<std::uint16_t>(rng.next() % 101 << shift); });
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static constexpr KernelSet set{
        {TESTDATA_KERNEL_SET_NAME}, this_set::choose_slots, this_set::draw_values, this_set::copy_pairs};
    return set;
}
