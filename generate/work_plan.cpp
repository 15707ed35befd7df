// The sizes of the work that threads take, and where threads start to pay.
#include "work_plan.hpp"

#include "kernels/line_table.hpp"

#include <algorithm>

namespace testdata::generate {

namespace {

// Below both of these, starting threads costs more than they save
// (bench/generate.sh): a selection step takes some 15 ns and a slot's line
// about 1 ns, and starting and joining the threads some 0.2 ms.
constexpr std::int32_t threads_from_steps = 1 << 16;
constexpr std::int32_t threads_from_slots = 1 << 21;

// More threads than this gain little, and each adds a window and blocks to
// the memory.
constexpr unsigned max_threads = 32;

// A chunk starts and ends with a pass over its window, which a chunk this
// long makes small beside its steps.
constexpr std::int32_t min_chunk_steps = std::int32_t{1} << 16;
// Chunks per thread: enough that threads which finish early find more.
constexpr std::int32_t chunks_per_thread = 4;

// The blocks in the ring together take at most this many bytes, and a
// block at most max_block_slots slots.
constexpr std::size_t block_bytes = std::size_t{16} << 20;
constexpr std::int32_t max_block_slots = std::int32_t{1} << 16;

} // namespace

WorkPlan plan_work(std::int32_t b, std::int32_t n, unsigned processors) noexcept
{
    WorkPlan plan;
    if (processors < 2 || (b < threads_from_steps && n < threads_from_slots)) {
        return plan;
    }
    plan.threads = std::min(processors, max_threads);
    plan.ring = 2 * std::size_t{plan.threads};
    const std::int64_t per_thread =
        (std::int64_t{std::max(b, 0)} + chunks_per_thread * plan.threads - 1) / (chunks_per_thread * plan.threads);
    plan.chunk_steps = static_cast<std::int32_t>(std::max<std::int64_t>(min_chunk_steps, per_thread));
    const auto fits = static_cast<std::int32_t>(block_bytes / (plan.ring * line_length));
    plan.block_slots = std::min(max_block_slots, fits / 1024 * 1024);
    return plan;
}

} // namespace testdata::generate
