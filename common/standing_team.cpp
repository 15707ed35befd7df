// The standing threads and the queue of work they take from.
#include "standing_team.hpp"

#include "processors.hpp"
#include "signal_free_thread.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace testdata {

namespace {

class StandingTeam {
public:
    unsigned lend(const std::shared_ptr<SharedWork>& work, unsigned count)
    {
        const std::lock_guard lock(mutex_);
        try {
            while (threads_ < count) {
                signal_free_thread([this] { serve(); }).detach();
                ++threads_;
            }
        } catch (const std::system_error&) {
            // Those that started take part.
        }
        const unsigned lent = std::min(count, threads_);
        // The shares queued are taken even where queueing the next one
        // fails: each holds the run's memory until a thread takes it.
        try {
            for (unsigned k = 0; k < lent; ++k) {
                queue_.push_back(work);
            }
        } catch (const std::bad_alloc&) {
            posted_.notify_all();
            throw;
        }
        posted_.notify_all();
        return lent;
    }

    void let_go(std::shared_ptr<SharedWork>&& work) noexcept
    {
        const std::lock_guard lock(mutex_);
        if (threads_ == 0) {
            return;
        }
        try {
            queue_.push_back(std::move(work));
        } catch (const std::bad_alloc&) {
            return; // let go of here
        }
        posted_.notify_one();
    }

private:
    // A standing thread: it takes one share of work after another, for
    // the life of the process, and allocates nothing.
    [[noreturn]] void serve() noexcept
    {
        for (;;) {
            std::shared_ptr<SharedWork> work;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !queue_.empty(); });
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work->take_part();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::shared_ptr<SharedWork>> queue_; // a share of work each
    unsigned threads_ = 0;
};

// A limit on the process's address space or data (ulimit -v, ulimit -d):
// a thread's stack alone takes 8 MiB of it, which stays taken once the
// thread has started, so a run that ran out of memory beside the team
// could end where the one-thread path would have gone on.
bool address_space_limited() noexcept
{
#ifdef _WIN32
    return false;
#else
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            return true;
        }
    }
    return false;
#endif
}

StandingTeam& standing_team()
{
    // Never destroyed: its threads may wait on it until the process ends.
    static auto* const team = new StandingTeam;
    return *team;
}

} // namespace

unsigned lend_threads(const std::shared_ptr<SharedWork>& work, unsigned count)
{
    return standing_team().lend(work, count);
}

unsigned team_size(unsigned wanted, unsigned processors) noexcept
{
    if (wanted < 2) {
        return 1;
    }
    if (processors == 0 && address_space_limited()) {
        return 1;
    }
    return std::min(wanted, processors != 0 ? processors : usable_processors());
}

unsigned start_team(const std::shared_ptr<SharedWork>& work, unsigned threads)
{
    return threads < 2 ? 1 : 1 + lend_threads(work, threads - 1);
}

void let_go(std::shared_ptr<SharedWork> work) noexcept
{
    standing_team().let_go(std::move(work));
}

} // namespace testdata
