// The selection's draws made in batches of 32 over the slot window, the
// body of the batched selection kernels, each of which brings its rank
// resolution and its deletions. Included by each of them inside its set's
// namespace and target region, after <algorithm>, <array>, <cstddef>,
// <cstdint>, random_source.hpp and slot_window.hpp.
#ifndef TESTDATA_BATCH_DRAWS_GENERIC_HPP
#define TESTDATA_BATCH_DRAWS_GENERIC_HPP

// Draws per batch: the ranks of a batch fill two 256-bit or one 512-bit
// register of 16-bit lanes.
inline constexpr std::size_t batch_draws = 32;

// The draws k = 0 to b - 1 of a selection among n slots (0 <= b < n), as
// draw_all() makes them, 32 at a time. A batch's draws are first turned
// into ranks among the slots of kind G at the batch's start, in index order
// (the window's live entries, then every slot from the frontier on): the
// draw of step i is a rank among those left after the steps before, so its
// rank at the start is r plus the number of earlier ranks at or below the
// result, which Ranks works out in vector lanes, sorted. The window then
// takes the slots that the batch's steps would have appended, and
// Deletions removes the entries of those ranks: deleted from the highest
// down, no deletion moves the rank of one still to come.
template <class Ranks, class Deletions>
void draw_in_batches(SlotWindow& w, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept
{
    RandomSource draws = rng;
    std::array<std::uint16_t, batch_draws> left{}; // each draw's rank among the slots left
    alignas(64) std::array<std::uint16_t, batch_draws> ranks_at_start{};
    for (std::int32_t k = 0; k < b;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(batch_draws, std::int64_t{b} - k));
        for (std::size_t i = 0; i < count; ++i) {
            // Slots still of kind G before this step.
            const auto remaining = static_cast<std::uint32_t>(n - k - static_cast<std::int32_t>(i));
            const std::uint32_t draw = draws.next();
            left[i] = static_cast<std::uint16_t>(draw < remaining ? draw : draw % remaining);
        }
        // From memory, so that no draw moves from a general register into
        // a vector one on the way.
        Ranks ranks;
        for (std::size_t i = 0; i < count; ++i) {
            ranks.add(&left[i]);
        }
        ranks.store(ranks_at_start.data());
        const auto appended = std::min(count, static_cast<std::size_t>(n - w.frontier()));
        if (w.entries() + appended > SlotWindow::capacity) {
            w.compact();
        }
        w.append_frontier_slots(appended);
        Deletions::remove(w, ranks_at_start.data(), count);
        k += static_cast<std::int32_t>(count);
    }
    rng = draws;
}

#endif
