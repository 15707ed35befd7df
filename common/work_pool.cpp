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
#include <vector>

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
                // A place kept where the thread then fails to start, for
                // the next one.
                if (running_.size() == threads_) {
                    running_.emplace_back();
                }
                const unsigned index = threads_;
                std::thread thread = signal_free_thread([this, index] { serve(index); });
                running_[index].thread = thread.get_id();
                thread.detach();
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

    void withdraw(const SharedWork& work) noexcept
    {
        std::unique_lock lock(mutex_);
        // Not the last holds: the caller's own keeps the work.
        std::erase_if(queue_, [&work](const Entry& entry) { return entry.take && entry.work.get() == &work; });
        ++withdrawing_;
        taken_.wait(lock, [&] {
            const std::thread::id self = std::this_thread::get_id();
            return std::none_of(running_.begin(), running_.end(), [&](const Running& running) {
                return running.work == &work && running.thread != self;
            });
        });
        --withdrawing_;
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
    // life of the process, and allocates nothing. What it is in is marked
    // from its taking to its end, for withdraw().
    [[noreturn]] void serve(unsigned index) noexcept
    {
        for (;;) {
            Entry entry;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !queue_.empty(); });
                entry = std::move(queue_.front());
                queue_.pop_front();
                if (entry.take) {
                    running_[index].work = entry.work.get();
                }
            }
            if (entry.take) {
                entry.work->take_part();
                const std::lock_guard lock(mutex_);
                running_[index].work = nullptr;
                if (withdrawing_ != 0) {
                    taken_.notify_all();
                }
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable taken_; // a take ended while work is withdrawn
    std::deque<Entry> queue_;
    unsigned threads_ = 0;
    // Each thread's take, which a thread that withdraws it from within it
    // does not wait for.
    struct Running {
        const SharedWork* work = nullptr;
        std::thread::id thread;
    };
    std::vector<Running> running_;
    unsigned withdrawing_ = 0;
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

void withdraw_work(const SharedWork& work) noexcept
{
    if (WorkPool* const pool = work_pool()) {
        pool->withdraw(work);
    }
}

void free_on_pool(std::shared_ptr<SharedWork> work) noexcept
{
    if (WorkPool* const pool = work_pool()) {
        pool->free(std::move(work));
    }
}

} // namespace testdata
