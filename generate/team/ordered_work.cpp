// The hand-over of tasks within the team.
#include "ordered_work.hpp"

namespace testdata::generate {

OrderedWork::OrderedWork(std::size_t tasks, std::size_t ring) : tasks_(tasks), ring_(ring), done_(ring, false) {}

std::optional<std::size_t> OrderedWork::claim()
{
    std::unique_lock lock(mutex_);
    // With a ring of 4 and 2 tasks taken, tasks up to 5 may go out; task 6 waits until a third is
    // taken.
    slot_free_.wait(lock, [this] { return stopped_ || next_ == tasks_ || (open_ && next_ < taken_ + ring_); });
    if (stopped_ || next_ == tasks_) {
        return std::nullopt;
    }
    const std::size_t task = next_++;
    if (next_ == tasks_) {
        // Those still waiting for a task are done.
        slot_free_.notify_all();
    }
    return task;
}

void OrderedWork::wait_all()
{
    std::unique_lock lock(mutex_);
    // With no tasks this holds at once, even before open().
    all_taken_.wait(lock, [this] { return stopped_ || (taken_ == tasks_ && !taking_); });
}

void OrderedWork::open()
{
    const std::lock_guard lock(mutex_);
    open_ = true;
    slot_free_.notify_all();
}

void OrderedWork::stop()
{
    const std::lock_guard lock(mutex_);
    stop_locked();
}

// The caller holds mutex_: done() stops the work under its own lock, where stop() would lock the
// same mutex again.
void OrderedWork::stop_locked()
{
    stopped_ = true;
    slot_free_.notify_all();
    all_taken_.notify_all();
}

} // namespace testdata::generate
