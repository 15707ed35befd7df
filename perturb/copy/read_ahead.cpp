// The read-ahead thread, the hand-over of its slots, and where it pays.
#include "read_ahead.hpp"

#include "row_values.hpp"
#include "signal_free_thread.hpp"
#include "work_pool.hpp"

#include <algorithm>

namespace testdata::perturb {

bool read_ahead_pays(std::int32_t d) noexcept
{
    // Starting the thread and filling its ring for the first time cost
    // about a millisecond, which the overlap won back from rows of about
    // half a million values on an AMD EPYC of the Zen 4 generation (bench/perturb.sh).
    if (d < read_ahead_from) {
        return false;
    }
    static const bool parallel = team_size(2) > 1;
    return parallel;
}

ReadAhead::ReadAhead(RowValues& rows) : rows_(rows)
{
    // Signals are left to the copy's own thread, whose handler removes the
    // temporary file while the others stay blocked.
    thread_ = signal_free_thread([this] { read_all(); });
}

void ReadAhead::read_all()
{
    for (std::size_t n = 0;; ++n) {
        {
            std::unique_lock lock(mutex_);
            if (n - emptied_ == slot_count && !stopping_) {
                reader_waits_ = true;
                emptied_some_.wait(lock, [&] { return n - emptied_ <= slot_count - wake_slots || stopping_; });
                reader_waits_ = false;
            }
            if (stopping_) {
                return;
            }
        }
        // Filled outside the lock: the taking side looks at no slot that
        // filled_ does not count.
        Slot& slot = slots_[n % slot_count];
        slot.count = 0;
        slot.last = false;
        std::exception_ptr failure;
        try {
            while (slot.count < slot_values) {
                const std::size_t got = rows_.read(slot.values.data() + slot.count, slot_values - slot.count);
                if (got == 0) {
                    slot.last = true;
                    break;
                }
                slot.count += got;
            }
        } catch (...) {
            failure = std::current_exception();
            slot.last = true;
        }
        const bool last = slot.last;
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            if (failure) {
                failure_ = failure;
            }
            filled_ = n + 1;
            last_filled_ = last;
            wake = taker_waits_ && (filled_ - emptied_ >= wake_slots || last);
        }
        if (wake) {
            filled_some_.notify_one();
        }
        if (last) {
            return;
        }
    }
}

std::span<const std::int32_t> ReadAhead::take(std::size_t most)
{
    for (;;) {
        if (!holding_) {
            std::unique_lock lock(mutex_);
            if (filled_ == emptied_) {
                taker_waits_ = true;
                filled_some_.wait(lock, [&] { return filled_ - emptied_ >= wake_slots || last_filled_; });
                taker_waits_ = false;
            }
            holding_ = true;
            taken_ = 0;
        }
        // emptied_ changes only here, on this side: reading it unlocked is
        // safe.
        const Slot& slot = slots_[emptied_ % slot_count];
        if (taken_ != slot.count) {
            const std::size_t n = std::min(most, slot.count - taken_);
            const std::span<const std::int32_t> values(slot.values.data() + taken_, n);
            taken_ += n;
            return values;
        }
        if (slot.last) {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return {};
        }
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            ++emptied_;
            wake = reader_waits_ && slot_count - (filled_ - emptied_) >= wake_slots;
        }
        if (wake) {
            emptied_some_.notify_one();
        }
        holding_ = false;
    }
}

const Result& ReadAhead::result() noexcept
{
    stop();
    return rows_.result();
}

void ReadAhead::stop() noexcept
{
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    emptied_some_.notify_one();
    thread_.join();
}

} // namespace testdata::perturb
