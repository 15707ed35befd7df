// The pool's threads and the queue of work they take from.
#include "work_pool.hpp"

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

class WorkPool {
public:
    unsigned start(unsigned count) noexcept
    {
        const std::lock_guard lock(mutex_);
        try {
            while (threads_ < count) {
                signal_free_thread([this] { serve(); }).detach();
                ++threads_;
            }
        } catch (const std::system_error&) {
            // Those that started serve.
        } catch (const std::bad_alloc&) {
        }
        return std::min(count, threads_);
    }

    void post(std::shared_ptr<SharedWork>&& work, unsigned count, Turn turn)
    {
        unsigned queued = 0;
        {
            const std::lock_guard lock(mutex_);
            // The takes queued are taken even where queueing the next one
            // fails: each holds the work until a thread takes it.
            try {
                for (; queued < count; ++queued) {
                    // The place first, so that `work` stays the caller's
                    // where there is no room; the last take is the
                    // caller's hold, handed over.
                    Entry& entry = turn == Turn::first ? queue_.emplace_front() : queue_.emplace_back();
                    entry.take = true;
                    if (queued + 1 == count) {
                        entry.work = std::move(work);
                    } else {
                        entry.work = work;
                    }
                }
            } catch (const std::bad_alloc&) {
                wake(queued);
                throw;
            }
        }
        // Woken outside the lock, which the thread woken would otherwise
        // wait for at once: a switch more for every post.
        wake(queued);
    }

    void free(std::shared_ptr<SharedWork>&& work) noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            if (threads_ == 0) {
                return;
            }
            try {
                queue_.push_back({std::move(work), false});
            } catch (const std::bad_alloc&) {
                return; // freed here
            }
        }
        posted_.notify_one();
    }

private:
    void wake(unsigned count) noexcept
    {
        if (count == 1) {
            posted_.notify_one();
        } else if (count != 0) {
            posted_.notify_all();
        }
    }

    struct Entry {
        std::shared_ptr<SharedWork> work;
        bool take = false; // false: only to be freed
    };

    // A pool thread: it takes one piece of work after another, for the
    // life of the process, and allocates nothing.
    [[noreturn]] void serve() noexcept
    {
        for (;;) {
            Entry entry;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !queue_.empty(); });
                entry = std::move(queue_.front());
                queue_.pop_front();
            }
            if (entry.take) {
                entry.work->take_part();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Entry> queue_;
    unsigned threads_ = 0;
};

// A limit on the process's address space or data (ulimit -v, ulimit -d):
// a thread's stack alone takes 8 MiB of it, which stays taken once the
// thread has started, so a run that ran out of memory beside the pool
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

WorkPool* work_pool() noexcept
{
    // Never destroyed: its threads may wait on it until the process ends.
    try {
        static auto* const pool = new WorkPool;
        return pool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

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

unsigned pool_threads(unsigned count) noexcept
{
    WorkPool* const pool = work_pool();
    return pool == nullptr ? 0 : pool->start(count);
}

void post_work(std::shared_ptr<SharedWork>&& work, unsigned count, Turn turn)
{
    WorkPool* const pool = work_pool();
    if (pool == nullptr) {
        throw std::bad_alloc();
    }
    pool->post(std::move(work), count, turn);
}

void post_work(const std::shared_ptr<SharedWork>& work, unsigned count, Turn turn)
{
    post_work(std::shared_ptr<SharedWork>(work), count, turn);
}

unsigned share_with_pool(const std::shared_ptr<SharedWork>& work, unsigned threads)
{
    if (threads < 2) {
        return 1;
    }
    const unsigned helpers = pool_threads(threads - 1);
    if (helpers != 0) {
        post_work(work, helpers);
    }
    return 1 + helpers;
}

void free_on_pool(std::shared_ptr<SharedWork> work) noexcept
{
    if (WorkPool* const pool = work_pool()) {
        pool->free(std::move(work));
    }
}

} // namespace testdata
