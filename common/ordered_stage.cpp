// The hand-over of slots between the threads of an ordered stage.
#include "ordered_stage.hpp"

#include <algorithm>

namespace testdata {

// Coordinates threads that claim numbered slots, fill them in any order and have them taken in
// order. One mutex guards all the state; claims wait on `slot_free_`, takers and the final waits
// on `changed_`. A slot moves from `next_` through its mark in `filled_` to `taken_`, and its
// place is reusable once `freed_` has moved on too.
OrderedStage::OrderedStage(std::size_t slots, std::size_t ring, std::size_t wake_room)
    : slots_(slots), ring_(std::max<std::size_t>(ring, 1)), wake_room_(std::clamp<std::size_t>(wake_room, 1, ring_)),
      filled_(ring_, false)
{
}

OrderedStage::OrderedStage(std::size_t slots, std::size_t ring, Places places) : OrderedStage(slots, ring)
{
    frees_on_take_ = places == Places::freed_when_taken;
}

void OrderedStage::start_claims()
{
    const std::lock_guard lock(mutex_);
    open_ = true;
    slot_free_.notify_all();
}

void OrderedStage::add_slots(std::size_t count)
{
    const std::lock_guard lock(mutex_);
    slots_ += count;
    slot_free_.notify_all();
    changed_.notify_all();
}

// Slots already claimed are unaffected. A claim held back only by the limit keeps waiting rather
// than returning none, so raising the limit must wake the waiters.
void OrderedStage::limit_claims(std::size_t limit)
{
    const std::lock_guard lock(mutex_);
    limit_ = limit;
    slot_free_.notify_all();
}

void OrderedStage::stop()
{
    const std::lock_guard lock(mutex_);
    stop_locked();
}

void OrderedStage::stop_locked()
{
    stopped_ = true;
    slot_free_.notify_all();
    changed_.notify_all();
}

std::optional<std::size_t> OrderedStage::claim()
{
    std::unique_lock lock(mutex_);
    const auto ready = [this] {
        return stopped_ || next_ == slots_ || may_claim();
    };
    if (!ready()) {
        ++claims_waiting_;
        slot_free_.wait(lock, ready);
        --claims_waiting_;
    }
    // The wait also ends on a stop or when the slots have run out, so waking does not by itself
    // grant a slot.
    if (!may_claim()) {
        return std::nullopt;
    }
    const std::size_t slot = next_++;
    ++filling_;
    if (next_ == slots_) {
        // Those still waiting for a slot are done.
        slot_free_.notify_all();
    }
    return slot;
}

std::optional<std::size_t> OrderedStage::try_claim()
{
    const std::lock_guard lock(mutex_);
    if (!may_claim()) {
        return std::nullopt;
    }
    ++filling_;
    return next_++;
}

void OrderedStage::filled_locked(std::size_t slot)
{
    filled_[slot % ring_] = true;
    --filling_;
    // Only what is waited for: the oldest slot, or the last in the filling.
    if (slot == taken_ || filling_ == 0) {
        changed_.notify_all();
    }
}

void OrderedStage::filled(std::size_t slot)
{
    const std::lock_guard lock(mutex_);
    filled_locked(slot);
}

void OrderedStage::wait_for_oldest()
{
    std::unique_lock lock(mutex_);
    const std::size_t oldest = taken_;
    // After a stop this can return with the oldest slot unfilled, but not while a claimed slot is
    // still being filled.
    changed_.wait(lock, [&] { return filled_[oldest % ring_] || (stopped_ && filling_ == 0); });
}

std::size_t OrderedStage::filled_from_oldest(std::size_t most)
{
    const std::lock_guard lock(mutex_);
    // Slots from the oldest on, up to a ring's worth, each in a place of
    // its own.
    most = std::min(most, ring_);
    std::size_t filled = 0;
    while (filled != most && taken_ + filled < next_ && filled_[(taken_ + filled) % ring_]) {
        ++filled;
    }
    return filled;
}

void OrderedStage::wait_for_oldest_or_slots()
{
    std::unique_lock lock(mutex_);
    const std::size_t oldest = taken_;
    const std::size_t slots = slots_;
    changed_.wait(lock, [&] { return filled_[oldest % ring_] || stopped_ || slots_ != slots; });
}

void OrderedStage::release_oldest()
{
    const std::lock_guard lock(mutex_);
    // The mark must be cleared before the place is reused: with a ring of 8, slot 11 shares place
    // 3 with slot 3 and would otherwise look filled.
    filled_[taken_ % ring_] = false;
    ++taken_;
    if (frees_on_take_) {
        freed_one_locked();
    }
}

void OrderedStage::free_oldest()
{
    const std::lock_guard lock(mutex_);
    freed_one_locked();
}

void OrderedStage::freed_one_locked()
{
    ++freed_;
    // `freed_ + ring_ - next_` is the number of free places. With a ring of 8, `next_` 12 and a
    // wake room of 3, the sixth free leaves 2 and wakes nobody; the seventh leaves 3 and wakes one
    // claim.
    if (claims_waiting_ != 0 && freed_ + ring_ - next_ >= wake_room_) {
        slot_free_.notify_one();
    }
}

void OrderedStage::wait_all()
{
    std::unique_lock lock(mutex_);
    // done() raises `taken_` before its take runs, so the count alone could end this wait while
    // the last take is still working.
    changed_.wait(lock, [this] { return stopped_ || (taken_ == slots_ && !taking_); });
}

void OrderedStage::wait_idle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return filling_ == 0 && !taking_; });
}

} // namespace testdata
