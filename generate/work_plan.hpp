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

// The plan for a listing of `n` slots, `b` of them of kind B (b <= 0 for
// none), on `processors` processors: the one-thread path where threads do
// not pay.
WorkPlan plan_work(std::int32_t b, std::int32_t n, unsigned processors) noexcept;

// False where the listing is too small for threads to pay on any number
// of processors: counting them, which reads files, can then be left out.
bool team_may_pay(std::int32_t b, std::int32_t n) noexcept;

} // namespace testdata::generate

#endif
