// The tests of a series staged side by side: a queue of tests whose counts
// are read, from which the standing team's threads and the reporting thread
// take them in test order.
#ifndef TESTDATA_STAGING_TEAM_HPP
#define TESTDATA_STAGING_TEAM_HPP

#include "copy/parted_copy.hpp"
#include "file/staged_file.hpp"
#include "random_source.hpp"
#include "standing_team.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace testdata::perturb {

class TestInFlight;

class StagingTeam final : public SharedWork, public PartHelpers, public FileWork {
public:
    // A new team of up to `threads`, the calling thread among them;
    // nullptr where no other could be had, and the series then stages its
    // tests itself.
    static std::shared_ptr<StagingTeam> start(unsigned threads);

    // Queues `test` to be staged with `rng` at its first draw. The test
    // must live until waited for, or until close() returns.
    void post(TestInFlight& test, RandomSource rng);

    // Waits until the oldest test posted and not yet waited for is
    // staged, staging it on the calling thread if no other has begun to.
    void wait_for_oldest();

    // Closes `descriptor` on one of the team's threads (or in close()).
    void close_later(int descriptor);

    // On one of the team's threads, through a duplicate of the descriptor
    // (or here, where there is none); close() drops those not yet made.
    void write_back(int descriptor, long long from, long long bytes) noexcept override;
    void drop_pages(int descriptor) noexcept override;

    // Drops the tests still queued and waits for those being staged; the
    // team's threads then leave it.
    void close() noexcept;

    void take_part() noexcept override;

    // A large test's parts, which the team's threads take part in before
    // they stage another test.
    void offer(const std::shared_ptr<SharedWork>& work, unsigned count) override;
    [[nodiscard]] unsigned helpers() const noexcept override { return helpers_; }

private:
    // A call on a file's pages, or its close, on a descriptor that the
    // team then closes.
    struct FileJob {
        int descriptor;
        enum What { close, write_back, drop_pages } what = close;
        long long from = 0;
        long long bytes = 0;
    };

    // Queues `job`; false, with the descriptor left to the caller, where
    // there is no room.
    bool queue(FileJob job) noexcept;
    static void run(const FileJob& job) noexcept;

    struct Job {
        TestInFlight* test;
        RandomSource rng;
        enum State { queued, staging, staged } state = queued;
    };

    // Stages the oldest queued test, if there is one, with the lock held
    // on entry and exit.
    bool stage_next(std::unique_lock<std::mutex>& lock) noexcept;

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable staged_;
    // In test order, until waited for: a job stays where it is while it is
    // staged, as a deque's elements do when others come and go at its ends.
    std::deque<Job> jobs_;
    std::deque<FileJob> file_jobs_;
    std::deque<std::shared_ptr<SharedWork>> offered_;
    unsigned helpers_ = 0; // the team's threads
    unsigned staging_ = 0;
    bool closed_ = false;
};

} // namespace testdata::perturb

#endif
