// The reading of a test's values on a pool thread, the hand-over of its
// slots, and where it pays.
#include "read_ahead.hpp"

#include "row_values.hpp"

#include <algorithm>
#include <thread>

namespace testdata::perturb {

bool read_ahead_pays(std::int32_t d) noexcept
{
    // Handing the first slots over cost about a millisecond, which the
    // overlap won back from rows of about half a million values on an AMD
    // EPYC of the Zen 4 generation (bench/perturb.sh).
    if (d < read_ahead_from) {
        return false;
    }
    static const bool parallel = team_size(2) > 1;
    return parallel;
}

ReadAhead::ReadAhead(RowValues& rows) : rows_(rows), ring_(std::make_shared<Ring>(rows))
{
    ring_->stage.start_claims();
    if (pool_threads(1) != 0) {
        post_work(ring_, 1, Turn::first);
    }
}

bool ReadAhead::Ring::fill(std::size_t claimed) noexcept
{
    Slot& slot = slots[claimed % slot_count];
    slot.count = 0;
    slot.last = false;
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
    stage.filled(claimed);
    return last;
}

void ReadAhead::Ring::take_part() noexcept
{
    // The reading, once the copy is done with the slot it may be reading.
    for (Reader expected = none; !reader.compare_exchange_weak(expected, pool); expected = none) {
        if (expected == stopped) {
            return;
        }
        std::this_thread::yield();
    }
    // One slot after another until the last, or until the copy stops the
    // stage: the rows are touched only inside a claimed slot, which the
    // copy's stop() waits for.
    while (const auto claimed = stage.claim()) {
        if (fill(*claimed)) {
            return;
        }
    }
}

std::span<const std::int32_t> ReadAhead::take(std::size_t most)
{
    for (;;) {
        if (!holding_) {
            // While no pool thread reads, the copy reads the slot it needs.
            if (ring_->reader.load(std::memory_order_acquire) != Ring::pool) {
                Ring::Reader expected = Ring::none;
                if (ring_->reader.compare_exchange_strong(expected, Ring::copy)) {
                    bool last = false;
                    if (const auto claimed = ring_->stage.try_claim()) {
                        last = ring_->fill(*claimed);
                    }
                    // Past the last slot there is nothing for a pool
                    // thread to read.
                    ring_->reader.store(last ? Ring::stopped : Ring::none, std::memory_order_release);
                }
            }
            ring_->stage.wait_for_oldest();
            holding_ = true;
            taken_ = 0;
        }
        const Slot& slot = ring_->slots[slot_ % slot_count];
        if (taken_ != slot.count) {
            const std::size_t n = std::min(most, slot.count - taken_);
            const std::span<const std::int32_t> values(slot.values.data() + taken_, n);
            taken_ += n;
            return values;
        }
        if (slot.last) {
            if (ring_->failure) {
                std::rethrow_exception(ring_->failure);
            }
            return {};
        }
        ring_->stage.release_oldest();
        ++slot_;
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
    if (!ring_) {
        return;
    }
    Ring::Reader expected = Ring::none;
    if (!ring_->reader.compare_exchange_strong(expected, Ring::stopped) && expected == Ring::pool) {
        // A pool thread reads: it finishes the slot it is on, and claims no
        // other.
        ring_->stage.stop();
        ring_->stage.wait_idle();
    }
    // No pool thread comes to the ring from here on: the rows it reads
    // are the copy's again.
    withdraw_work(*ring_);
    ring_.reset();
}

} // namespace testdata::perturb
