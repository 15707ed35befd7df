// How a listing's work is shared among threads: how many, and the size of
// the pieces they take.
#ifndef TESTDATA_WORK_PLAN_HPP
#define TESTDATA_WORK_PLAN_HPP

#include <cstddef>
#include <cstdint>

namespace testdata::generate {

struct WorkPlan {
    unsigned threads = 1;         // threads that do the work; 1: the one-thread path
    std::int32_t chunk_steps = 0; // selection steps a thread solves at a time
    std::int32_t block_slots = 0; // slots a thread lists at a time
    std::size_t ring = 0;         // chunks or blocks done and not yet taken, at most
};

// The most memory a listing's team takes, on any number of processors and
// for any counts: the windows' entries and their bitmaps, the blocks' text,
// the stitched selection and the table of line pairs. The one-thread
// listing takes less.
inline constexpr std::size_t team_memory_budget = std::size_t{20} << 20;

// What a plan has the team hold for a listing.
struct TeamLayout {
    std::size_t chunks = 0;        // of the selection's steps; none where the draws decide nothing
    std::size_t windows = 0;       // chunks solved and not yet stitched, at most: one window each
    std::size_t blocks = 0;        // of slot lines
    std::size_t block_room = 0;    // bytes a block's text may take, with room for the first line
    std::size_t arena_entries = 0; // 32-bit entries of the memory that the windows and then the blocks share
    std::size_t bytes = 0;         // all the team holds
};

// Room before the first block's lines for the first line, N, which goes out
// in the same write.
inline constexpr std::size_t header_room = 16;

// The layout of `plan` (threads > 1) for a listing of `n` slots, `b` of them
// of kind B.
TeamLayout lay_out_team(const WorkPlan& plan, std::int32_t b, std::int32_t n) noexcept;

// The plan for a listing of `n` slots, `b` of them of kind B (b <= 0 for
// none), on `processors` processors (0: those this process may use): the
// one-thread path where threads do not pay.
WorkPlan plan_work(std::int32_t b, std::int32_t n, unsigned processors) noexcept;

// False where the listing is too small for threads to pay on any number
// of processors.
bool team_may_pay(std::int32_t b, std::int32_t n) noexcept;

} // namespace testdata::generate

#endif
