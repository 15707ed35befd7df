// The sizes of the work that threads take, and where threads start to pay.
#include "work_plan.hpp"

#include "lines/line_pairs.hpp"
#include "lines/line_table.hpp"
#include "listing/listing_lines.hpp"
#include "window/slot_window.hpp"

#include "work_pool.hpp"

#include <algorithm>
#include <cmath>

namespace testdata::generate {

namespace {

// A run's work counted in slot lines, each about 1 ns; a selection step
// takes some 15 ns.
constexpr std::int64_t line_work = 1;
constexpr std::int64_t step_work = 15;
// A team of t threads costs some 0.25 ms for each thread: to start it or
// wake it, and to fault in its window's pages. The time is about
// work / t + cost * t, least at t = sqrt(work / cost) (bench/generate.sh);
// near it the curve is flat.
constexpr std::int64_t thread_cost = 250'000;
// Below this much work a team is no faster than one thread.
constexpr std::int64_t team_from_work = 4'000'000;

// More threads than this gain little, and each adds a window and blocks to
// the memory.
constexpr unsigned max_threads = 32;

// A chunk starts and ends with a pass over its window, which a chunk this
// long makes small beside its steps.
constexpr std::int32_t min_chunk_steps = std::int32_t{1} << 16;
// Chunks per thread, at most: enough that threads which finish early find
// more.
constexpr std::int64_t chunks_per_thread = 4;

// The blocks in the ring together take at most this many bytes, which the
// windows' entries, in the same memory, never pass either; the rest of the
// budget is for the windows' bitmaps, the stitch and the line pairs.
constexpr std::size_t block_bytes = std::size_t{16} << 20;
static_assert(2 * std::size_t{max_threads} * SlotWindow::capacity * sizeof(std::int32_t) <= block_bytes);
constexpr std::int32_t min_block_slots = std::int32_t{1} << 12;
constexpr std::int32_t max_block_slots = std::int32_t{1} << 16;
// Each thread gets several blocks: the ring's blocks are fresh memory,
// whose pages cost a fault each the first time.
constexpr unsigned blocks_per_thread = 8;

std::int64_t work_of(std::int32_t b, std::int32_t n) noexcept
{
    return step_work * std::max(b, 0) + line_work * n;
}

std::size_t pieces(std::int64_t count, std::int64_t size) noexcept
{
    return static_cast<std::size_t>((count + size - 1) / size);
}

} // namespace

TeamLayout lay_out_team(const WorkPlan& plan, std::int32_t b, std::int32_t n) noexcept
{
    TeamLayout layout;
    // With b == n every slot is of kind B whatever the draws.
    layout.chunks = b > 0 && b < n ? pieces(b, plan.chunk_steps) : 0;
    layout.windows = std::min(layout.chunks, plan.ring);
    layout.blocks = pieces(n, plan.block_slots);
    layout.block_room =
        header_room + static_cast<std::size_t>(plan.block_slots) * line_length + ListingLines::piece_room;
    layout.arena_entries = std::max(layout.windows * SlotWindow::capacity,
                                    (plan.ring * layout.block_room + sizeof(std::int32_t) - 1) / sizeof(std::int32_t));
    const std::size_t bitmaps = layout.windows * SlotWindow::capacity / 8;
    // The stitch keeps two lists of at most a window's slots.
    const std::size_t stitch = 2 * SlotWindow::window * sizeof(std::int32_t);
    const std::size_t pairs = lines.size() * lines.size() * sizeof(LinePair);
    layout.bytes = layout.arena_entries * sizeof(std::int32_t) + bitmaps + stitch + pairs +
                   plan.ring * sizeof(std::size_t) + layout.windows * sizeof(SlotWindow);
    return layout;
}

bool team_may_pay(std::int32_t b, std::int32_t n) noexcept
{
    return work_of(b, n) >= team_from_work;
}

WorkPlan plan_work(std::int32_t b, std::int32_t n, unsigned processors) noexcept
{
    WorkPlan plan;
    if (!team_may_pay(b, n)) {
        return plan;
    }
    const std::int64_t work = work_of(b, n);
    const auto wanted = static_cast<unsigned>(
        std::min<double>(std::sqrt(static_cast<double>(work) / thread_cost), static_cast<double>(max_threads)));
    plan.threads = team_size(wanted, processors);
    if (plan.threads < 2) {
        return plan;
    }
    plan.ring = 2 * std::size_t{plan.threads};
    // As many chunks as each thread can have the same number of, so that
    // none is left to one thread at the end.
    std::int64_t chunks =
        std::clamp<std::int64_t>(b / min_chunk_steps, 1, chunks_per_thread * std::int64_t{plan.threads});
    if (chunks > plan.threads) {
        chunks -= chunks % plan.threads;
    }
    plan.chunk_steps = static_cast<std::int32_t>(std::max<std::int64_t>(1, (std::int64_t{b} + chunks - 1) / chunks));
    const auto fits = static_cast<std::int32_t>(block_bytes / (plan.ring * line_length));
    const auto share = static_cast<std::int32_t>(n / (std::int64_t{blocks_per_thread} * plan.threads));
    plan.block_slots = std::clamp(share / 1024 * 1024, min_block_slots, std::min(max_block_slots, fits));
    return plan;
}

} // namespace testdata::generate
