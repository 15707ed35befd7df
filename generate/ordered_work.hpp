// Tasks 0, 1, 2, ... done by a team of threads, each into its slot of a ring,
// and taken in order by one other thread.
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
// tasks. Tasks are long (a tenth of a millisecond and more), so one lock
// for everything costs nothing that shows.
class OrderedWork {
public:
    // Work that starts closed waits for open() before any task is handed out.
    OrderedWork(std::size_t tasks, std::size_t ring, bool open);

    // For the team: the next task, once its slot is free; none once every
    // task is handed out or the work stopped.
    std::optional<std::size_t> claim();
    // The task's slot is filled.
    void done(std::size_t task);

    // For the taker: waits until `task`, the next in order, is done; false
    // once the work stopped.
    bool wait_for(std::size_t task);
    // The task's slot is free again.
    void taken(std::size_t task);

    // Hands out tasks from now on.
    void open();
    // Hands out no more tasks, and wakes every thread that waits.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable slot_free_;
    std::condition_variable task_done_;
    std::size_t tasks_;
    std::size_t ring_;
    std::size_t next_ = 0;  // the next task to hand out
    std::size_t taken_ = 0; // tasks taken, in order
    std::vector<bool> done_;
    bool open_;
    bool stopped_ = false;
};

} // namespace testdata::generate

#endif
