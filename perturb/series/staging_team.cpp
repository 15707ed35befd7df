// The staging queue, its threads' loop and the reporting thread's wait.
#include "staging_team.hpp"

#include "descriptor_buffer.hpp"
#include "test_in_flight.hpp"

#include <algorithm>
#include <deque>
#include <new>

namespace testdata::perturb {

// Returns a team only if at least one other thread joined. Otherwise the team is closed, so that
// any thread lent to it leaves take_part().
std::shared_ptr<StagingTeam> StagingTeam::start(unsigned threads)
{
    std::shared_ptr<StagingTeam> team;
    try {
        team = std::make_shared<StagingTeam>();
        // The calling thread is part of start_team's count: 4 gives 3 helpers, and 1 gives 0,
        // which ends in nullptr.
        team->helpers_ = start_team(team, threads) - 1;
        if (team->helpers_ != 0) {
            return team;
        }
    } catch (const std::bad_alloc&) {
        // Some may have been lent: they find the team closed.
    }
    if (team) {
        team->close();
    }
    return nullptr;
}

void StagingTeam::post(TestInFlight& test, RandomSource rng)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({&test, rng});
    }
    posted_.notify_one();
}

// True if a test was staged. The lock is released during the staging itself, so callers must
// recheck shared state afterwards.
bool StagingTeam::stage_next(std::unique_lock<std::mutex>& lock) noexcept
{
    if (closed_) {
        return false;
    }
    const auto job = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.state == Job::queued; });
    if (job == jobs_.end()) {
        return false;
    }
    // The reference outlives the unlock because wait_for_oldest() pops only a staged front, and
    // close() clears the queue only once staging_ is 0.
    Job& staged = *job;
    staged.state = Job::staging;
    ++staging_;
    lock.unlock();
    staged.test->stage(staged.rng, this, this);
    lock.lock();
    staged.state = Job::staged;
    --staging_;
    // Wakes all, since wait_for_oldest() and close() wait here for different conditions.
    staged_.notify_all();
    return true;
}

// A posted test must be outstanding, as the front of the queue is read unchecked.
void StagingTeam::wait_for_oldest()
{
    std::unique_lock lock(mutex_);
    // Only the oldest: staging a later test would hold up the oldest's
    // commit, and with it the window that the team fills.
    if (jobs_.front().state == Job::queued) {
        stage_next(lock);
    }
    staged_.wait(lock, [this] { return jobs_.front().state == Job::staged; });
    jobs_.pop_front();
}

bool StagingTeam::queue(FileJob job) noexcept
{
    {
        const std::lock_guard lock(mutex_);
        try {
            file_jobs_.push_back(job);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    posted_.notify_one();
    return true;
}

void StagingTeam::run(const FileJob& job) noexcept
{
    switch (job.what) {
    case FileJob::close:
        break;
    case FileJob::write_back:
        start_write_back(job.descriptor, job.from, job.bytes);
        break;
    case FileJob::drop_pages:
        drop_cached_pages(job.descriptor);
        break;
    }
    // Each kind of job ends here, so a queued descriptor belongs to its job.
    close_descriptor(job.descriptor);
}

// Takes ownership even on failure: the descriptor is closed before the exception leaves. A
// negative one is ignored.
void StagingTeam::close_later(int descriptor)
{
    if (descriptor >= 0 && !queue({descriptor})) {
        close_descriptor(descriptor);
        throw std::bad_alloc();
    }
}

void StagingTeam::write_back(int descriptor, long long from, long long bytes) noexcept
{
    // The duplicate lets the caller close its own descriptor before the job runs.
    const int duplicate = duplicate_descriptor(descriptor);
    if (duplicate < 0 || !queue({duplicate, FileJob::write_back, from, bytes})) {
        start_write_back(descriptor, from, bytes);
        if (duplicate >= 0) {
            close_descriptor(duplicate);
        }
    }
}

void StagingTeam::drop_pages(int descriptor) noexcept
{
    const int duplicate = duplicate_descriptor(descriptor);
    // Unlike write_back(), this has no fallback: a job that cannot be queued is skipped.
    if (duplicate >= 0 && !queue({duplicate, FileJob::drop_pages})) {
        close_descriptor(duplicate);
    }
}

void StagingTeam::offer(const std::shared_ptr<SharedWork>& work, unsigned count)
{
    {
        const std::lock_guard lock(mutex_);
        for (unsigned k = 0; k < count; ++k) {
            offered_.push_back(work);
        }
    }
    // A thread for each share, not the whole team.
    for (unsigned k = 0; k < count; ++k) {
        posted_.notify_one();
    }
}

void StagingTeam::close() noexcept
{
    std::unique_lock lock(mutex_);
    // The queued tests are never staged; those being staged keep their
    // place until they are done.
    closed_ = true;
    posted_.notify_all();
    // Waiting releases the mutex, which the staging threads need to record their end.
    staged_.wait(lock, [this] { return staging_ == 0; });
    jobs_.clear();
    offered_.clear();
    for (const FileJob& job : file_jobs_) {
        close_descriptor(job.descriptor);
    }
    file_jobs_.clear();
}

// Offered shares go first, then file jobs, then tests. Each turn starts again from the top, so a
// new share overtakes queued tests.
void StagingTeam::take_part() noexcept
{
    std::unique_lock lock(mutex_);
    while (!closed_) {
        if (!offered_.empty()) {
            std::shared_ptr<SharedWork> work = std::move(offered_.front());
            offered_.pop_front();
            lock.unlock();
            work->take_part();
            // Released before relocking, so that if this is the last reference, the work is
            // destroyed outside the mutex.
            work.reset();
            lock.lock();
        } else if (!file_jobs_.empty()) {
            // Oldest first: a file's writeback in the order it was written.
            const FileJob job = file_jobs_.front();
            file_jobs_.pop_front();
            lock.unlock();
            run(job);
            lock.lock();
        } else if (!stage_next(lock)) {
            // The lock is held from the checks to this wait, so no post slips between; the loop
            // handles spurious wakes.
            posted_.wait(lock);
        }
    }
}

} // namespace testdata::perturb
