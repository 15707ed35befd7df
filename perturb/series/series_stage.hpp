// The tests of a series in flight, the one list of them: a ring in test
// order whose tests the pool's threads stage, or the reporting thread where
// none has begun, and which the reporting thread reports in order.
#ifndef TESTDATA_SERIES_STAGE_HPP
#define TESTDATA_SERIES_STAGE_HPP

#include "copy/parted_copy.hpp"
#include "draw_order.hpp"
#include "file/staged_file.hpp"
#include "ordered_stage.hpp"
#include "random_source.hpp"
#include "test_in_flight.hpp"
#include "work_pool.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace testdata::perturb {

// A test in flight, with its number, where its draws start and where they
// end, and the memory it holds.
struct InFlight {
    std::int64_t n = 0;
    std::unique_ptr<TestInFlight> test;
    DrawOrder before{RandomSource{}};
    RandomSource after;
    std::size_t memory = 0;
};

class SeriesStage final : public SharedWork,
                          public PartHelpers,
                          public FileWork,
                          public std::enable_shared_from_this<SeriesStage> {
public:
    // A stage for up to `most` tests in flight, staged by `threads`
    // threads, the calling one among them; nullptr where no pool thread
    // could be had, and the series then stages its tests itself.
    static std::shared_ptr<SeriesStage> start(unsigned threads, std::size_t most);

    explicit SeriesStage(std::size_t most);

    // The reporting thread's view of the list.
    [[nodiscard]] std::size_t size() const noexcept { return posted_ - reported_; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] bool full() const noexcept { return size() == ring_.size(); }
    [[nodiscard]] std::size_t memory() const noexcept { return memory_; }

    // The place of the next test, which the reporting thread fills before
    // it posts it; the list must not be full.
    InFlight& next() noexcept { return ring_[posted_ % ring_.size()]; }
    // Posts next(), to be staged with the draws from its `before`.
    void post() noexcept;

    // Waits until the oldest test is staged, staging it on the calling
    // thread if no other has begun to.
    InFlight& wait_for_oldest();
    // Drops the oldest test, once reported.
    void pop_oldest() noexcept;

    // Stages no more tests, waits for those being staged, and drops every
    // test in flight, their temporary files and the files they held with
    // them. The pool's threads then find the stage closed.
    void close() noexcept;

    // A pool thread's take: stages the oldest test that none has begun.
    void take_part() noexcept override;

    // On a pool thread, through a duplicate of the descriptor, which the
    // thread closes; here where there is none.
    void close_later(int descriptor) noexcept;
    void write_back(int descriptor, long long from, long long bytes) noexcept override;
    void drop_pages(int descriptor) noexcept override;

    // A large test's parts, ahead of the tests queued.
    void offer(const std::shared_ptr<SharedWork>& work, unsigned count) override;
    void withdraw(const SharedWork& work) noexcept override;
    [[nodiscard]] unsigned helpers() const noexcept override { return helpers_.load(); }

    // Up to `threads` threads from now on, the calling one among them.
    void grow(unsigned threads) noexcept;

private:
    void stage(std::size_t slot) noexcept;

    std::vector<InFlight> ring_; // test k at k % size, for posted_ - reported_ tests
    OrderedStage stage_;
    // The reporting thread's own.
    std::size_t posted_ = 0;
    std::size_t reported_ = 0;
    std::size_t memory_ = 0;
    std::atomic<unsigned> helpers_{0}; // the pool's threads
};

} // namespace testdata::perturb

#endif
