// The staging queue, its threads' loop and the reporting thread's wait.
#include "staging_team.hpp"

#include "descriptor_buffer.hpp"
#include "test_in_flight.hpp"

#include <algorithm>
#include <deque>
#include <new>

namespace testdata::perturb {

std::shared_ptr<StagingTeam> StagingTeam::start(unsigned helpers)
{
    std::shared_ptr<StagingTeam> team;
    try {
        team = std::make_shared<StagingTeam>();
        team->helpers_ = lend_threads(team, helpers);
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

bool StagingTeam::stage_next(std::unique_lock<std::mutex>& lock) noexcept
{
    if (closed_) {
        return false;
    }
    const auto job = std::find_if(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.state == Job::queued; });
    if (job == jobs_.end()) {
        return false;
    }
    Job& staged = *job;
    staged.state = Job::staging;
    ++staging_;
    lock.unlock();
    staged.test->stage(staged.rng, true, this);
    lock.lock();
    staged.state = Job::staged;
    --staging_;
    staged_.notify_all();
    return true;
}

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

void StagingTeam::close_later(int descriptor)
{
    if (descriptor < 0) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        try {
            to_close_.push_back(descriptor);
        } catch (const std::bad_alloc&) {
            lock.unlock();
            close_descriptor(descriptor);
            throw;
        }
    }
    posted_.notify_one();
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
    staged_.wait(lock, [this] { return staging_ == 0; });
    jobs_.clear();
    offered_.clear();
    for (const int descriptor : to_close_) {
        close_descriptor(descriptor);
    }
    to_close_.clear();
}

void StagingTeam::take_part() noexcept
{
    std::unique_lock lock(mutex_);
    while (!closed_) {
        if (!offered_.empty()) {
            std::shared_ptr<SharedWork> work = std::move(offered_.front());
            offered_.pop_front();
            lock.unlock();
            work->take_part();
            work.reset();
            lock.lock();
        } else if (!to_close_.empty()) {
            const int descriptor = to_close_.back();
            to_close_.pop_back();
            lock.unlock();
            close_descriptor(descriptor);
            lock.lock();
        } else if (!stage_next(lock)) {
            posted_.wait(lock);
        }
    }
}

} // namespace testdata::perturb
