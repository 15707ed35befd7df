// The series' tests in flight: their posting, staging and reporting order,
// and the file work the pool's threads take over.
#include "series_stage.hpp"

#include "descriptor_buffer.hpp"

#include <algorithm>
#include <new>
#include <utility>

namespace testdata::perturb {

namespace {

// A call on a file's pages, or only its close, on a descriptor that the
// task owns and closes.
class FileTask final : public SharedWork {
public:
    enum What { close, write_back, drop_pages };

    FileTask(int descriptor, What what, long long from = 0, long long bytes = 0) noexcept
        : descriptor_(descriptor), what_(what), from_(from), bytes_(bytes)
    {
    }
    FileTask(const FileTask&) = delete;
    FileTask& operator=(const FileTask&) = delete;
    ~FileTask()
    {
        if (descriptor_ >= 0) {
            close_descriptor(descriptor_);
        }
    }

    void take_part() noexcept override
    {
        switch (what_) {
        case close:
            break;
        case write_back:
            start_write_back(descriptor_, from_, bytes_);
            break;
        case drop_pages:
            drop_cached_pages(descriptor_);
            break;
        }
    }

    // Posts the task to the pool, which then owns it; false, with the
    // descriptor left to the caller, where there is no memory for it.
    static bool post(int descriptor, What what, long long from = 0, long long bytes = 0) noexcept
    {
        std::shared_ptr<SharedWork> task;
        FileTask* held = nullptr;
        try {
            auto made = std::make_shared<FileTask>(descriptor, what, from, bytes);
            held = made.get();
            task = std::move(made);
            // Handed over: a close that gives back a large file's blocks
            // falls to the pool's thread, never to the caller.
            post_work(std::move(task), 1, Turn::first);
            return true;
        } catch (const std::bad_alloc&) {
            if (held != nullptr) {
                held->descriptor_ = -1;
            }
            return false;
        }
    }

private:
    int descriptor_;
    What what_;
    long long from_;
    long long bytes_;
};

} // namespace

SeriesStage::SeriesStage(std::size_t most) : ring_(most), stage_(0, most)
{
    stage_.start_claims();
}

std::shared_ptr<SeriesStage> SeriesStage::start(unsigned threads, std::size_t most)
{
    try {
        auto stage = std::make_shared<SeriesStage>(most);
        stage->helpers_ = threads < 2 ? 0 : pool_threads(threads - 1);
        if (stage->helpers_.load() != 0) {
            return stage;
        }
    } catch (const std::bad_alloc&) {
        // The series stages its tests itself.
    }
    return nullptr;
}

void SeriesStage::grow(unsigned threads) noexcept
{
    if (threads > helpers_.load() + 1) {
        helpers_.store(std::max(helpers_.load(), pool_threads(threads - 1)));
    }
}

void SeriesStage::post() noexcept
{
    memory_ += next().memory;
    ++posted_;
    stage_.add_slots(1);
    try {
        post_work(shared_from_this(), 1);
    } catch (const std::bad_alloc&) {
        // The test is then staged by the reporting thread.
    }
}

void SeriesStage::stage(std::size_t slot) noexcept
{
    InFlight& test = ring_[slot % ring_.size()];
    test.test->stage(test.before.first_draw(), this, this);
}

void SeriesStage::take_part() noexcept
{
    // One test a take, and the file work queued meanwhile before the next:
    // a copy's write-back is due as it is written.
    if (const auto slot = stage_.try_claim()) {
        stage(*slot);
        stage_.filled(*slot);
    }
}

InFlight& SeriesStage::wait_for_oldest()
{
    // Only the oldest: staging a later test would hold up the oldest's
    // commit, and with it the window that the pool fills.
    stage_.wait_for_oldest([this](std::size_t slot) { stage(slot); });
    return ring_[reported_ % ring_.size()];
}

void SeriesStage::pop_oldest() noexcept
{
    InFlight& oldest = ring_[reported_ % ring_.size()];
    memory_ -= oldest.memory;
    oldest = InFlight{};
    ++reported_;
    stage_.release_oldest();
}

void SeriesStage::close() noexcept
{
    stage_.stop();
    stage_.wait_idle();
    withdraw_work(*this);
    for (; reported_ != posted_; ++reported_) {
        InFlight& test = ring_[reported_ % ring_.size()];
        if (test.test) {
            close_descriptor(test.test->take_replaced());
        }
        test = InFlight{};
    }
    memory_ = 0;
}

void SeriesStage::close_later(int descriptor) noexcept
{
    if (descriptor >= 0 && !FileTask::post(descriptor, FileTask::close)) {
        close_descriptor(descriptor);
    }
}

void SeriesStage::write_back(int descriptor, long long from, long long bytes) noexcept
{
    const int duplicate = duplicate_descriptor(descriptor);
    if (duplicate < 0 || !FileTask::post(duplicate, FileTask::write_back, from, bytes)) {
        start_write_back(descriptor, from, bytes);
        if (duplicate >= 0) {
            close_descriptor(duplicate);
        }
    }
}

void SeriesStage::drop_pages(int descriptor) noexcept
{
    const int duplicate = duplicate_descriptor(descriptor);
    if (duplicate >= 0 && !FileTask::post(duplicate, FileTask::drop_pages)) {
        close_descriptor(duplicate);
    }
}

void SeriesStage::offer(const std::shared_ptr<SharedWork>& work, unsigned count)
{
    post_work(work, count, Turn::first);
}

void SeriesStage::withdraw(const SharedWork& work) noexcept
{
    withdraw_work(work);
}

} // namespace testdata::perturb
