// Tasks 0, 1, 2, ... done by a team of threads, each into its slot of a ring,
// and taken in order by whichever of them finishes the next one.
#ifndef TESTDATA_ORDERED_WORK_HPP
#define TESTDATA_ORDERED_WORK_HPP

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace testdata::generate {

// Task t goes into slot t % ring, which it may start on only once task
// t - ring has been taken: the ring bounds the memory whatever the count of
// tasks. Tasks are long (tens of microseconds and more), so one lock for
// everything costs nothing that shows; the thread that finishes the
// next task in order takes it, and those after it that are done, so that
// no thread has to be woken to take each one.
class OrderedWork {
public:
    // The work starts closed: no task is handed out before open().
    OrderedWork(std::size_t tasks, std::size_t ring);

    // The next task, once its slot is free; none once every task is handed
    // out or the work stopped.
    std::optional<std::size_t> claim();

    // The task's slot is filled. Unless another thread is taking tasks,
    // this one takes every task that is done, in order, by take(task),
    // which returns false to stop the work.
    template <class Take> void done(std::size_t task, Take&& take);

    // Waits until every task has been taken or the work stopped.
    void wait_all();

    // Hands out tasks from now on.
    void open();
    // Hands out no more tasks, and wakes every thread that waits.
    void stop();

private:
    void stop_locked();

    std::mutex mutex_;
    std::condition_variable slot_free_;
    std::condition_variable all_taken_;
    std::size_t tasks_;
    std::size_t ring_;
    std::size_t next_ = 0;  // the next task to hand out
    std::size_t taken_ = 0; // tasks taken, in order
    std::vector<bool> done_;
    bool open_ = false;
    bool taking_ = false; // a thread is taking tasks
    bool stopped_ = false;
};

template <class Take> void OrderedWork::done(std::size_t task, Take&& take)
{
    std::unique_lock lock(mutex_);
    done_[task % ring_] = true;
    if (taking_) {
        // That thread takes this task too once it comes to it.
        return;
    }
    taking_ = true;
    while (!stopped_ && taken_ < tasks_ && done_[taken_ % ring_]) {
        const std::size_t next = taken_;
        lock.unlock();
        const bool go_on = take(next);
        lock.lock();
        done_[next % ring_] = false;
        ++taken_;
        if (!go_on) {
            stop_locked();
        }
        // One slot is free, for one thread: waking all would have them
        // fight for the lock.
        slot_free_.notify_one();
    }
    taking_ = false;
    if (taken_ == tasks_) {
        all_taken_.notify_all();
    }
}

} // namespace testdata::generate

#endif
