// The hand-over of tasks between the team and the taker.
#include "ordered_work.hpp"

namespace testdata::generate {

OrderedWork::OrderedWork(std::size_t tasks, std::size_t ring, bool open)
    : tasks_(tasks), ring_(ring), done_(ring, false), open_(open)
{
}

std::optional<std::size_t> OrderedWork::claim()
{
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [this] { return stopped_ || next_ == tasks_ || (open_ && next_ < taken_ + ring_); });
    if (stopped_ || next_ == tasks_) {
        return std::nullopt;
    }
    const std::size_t task = next_++;
    if (next_ == tasks_) {
        // Those still waiting for a task are done.
        lock.unlock();
        slot_free_.notify_all();
    }
    return task;
}

void OrderedWork::done(std::size_t task)
{
    {
        const std::lock_guard lock(mutex_);
        done_[task % ring_] = true;
    }
    task_done_.notify_one();
}

bool OrderedWork::wait_for(std::size_t task)
{
    std::unique_lock lock(mutex_);
    task_done_.wait(lock, [this, task] { return stopped_ || done_[task % ring_]; });
    return !stopped_;
}

void OrderedWork::taken(std::size_t task)
{
    {
        const std::lock_guard lock(mutex_);
        done_[task % ring_] = false;
        ++taken_;
    }
    // One slot is free, for one thread: waking all would have them fight
    // for the lock (a quarter of the time of a large run on 15 threads).
    slot_free_.notify_one();
}

void OrderedWork::open()
{
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
    }
    slot_free_.notify_all();
}

void OrderedWork::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    slot_free_.notify_all();
    task_done_.notify_all();
}

} // namespace testdata::generate
