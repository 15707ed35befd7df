// Slots 0, 1, 2, ... that any thread fills and that are taken in order,
// with a bound on how many are in flight: the one way the tools hand work
// done side by side on to what must come in order.
#ifndef TESTDATA_ORDERED_STAGE_HPP
#define TESTDATA_ORDERED_STAGE_HPP

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace testdata {

// Slot s is filled into place s % ring of its owner's ring, and may be
// claimed only once the place of slot s - ring is free: the ring bounds the
// memory whatever the count of slots. A place is freed as its slot is
// taken, or, where its memory is still in use after the take, later and
// in order (free_oldest). The slots are taken either by the thread that
// fills the next one in order (done), or by one thread that waits for each
// (wait_for_oldest). Work on a slot is long (tens of
// microseconds and more), so one lock for everything costs nothing that
// shows.
class OrderedStage {
public:
    // `slots` to hand out, to which add_slots() may add, in a ring of
    // `ring` (at least 1). The stage starts closed: no slot is handed out
    // before start_claims(). A claim that waits for room is woken once
    // `wake_room` places are free: where slots are short, waking for each
    // costs about as much as its work.
    OrderedStage(std::size_t slots, std::size_t ring, std::size_t wake_room = 1);

    // Whether a slot's place is freed as it is taken, or by free_oldest().
    enum class Places { freed_when_taken, freed_apart };
    OrderedStage(std::size_t slots, std::size_t ring, Places places);

    // Hands out slots from now on.
    void start_claims();
    // `count` more slots may be handed out.
    void add_slots(std::size_t count);
    // Hands out no slot from `limit` on, until it is raised.
    void limit_claims(std::size_t limit);
    // Hands out no more slots, and wakes every thread that waits.
    void stop();

    // The next slot, once its place in the ring is free; none once every
    // slot is handed out or the stage stopped.
    std::optional<std::size_t> claim();
    // The next slot where it may be had at once.
    std::optional<std::size_t> try_claim();

    // The slot is filled. Unless another thread is taking slots, this one
    // takes every slot that is filled, in order, by take(slot), which
    // returns false to stop the stage.
    template <class Take> void done(std::size_t slot, Take&& take);
    // The slot is filled, for wait_for_oldest().
    void filled(std::size_t slot);

    // Waits until the oldest slot not taken, which must have been added,
    // is filled; fills it first by fill(slot) on the calling thread where
    // no thread has claimed it. The caller then takes it and calls
    // release_oldest().
    template <class Fill> void wait_for_oldest(Fill&& fill);
    // Waits until the oldest slot not taken is filled, whoever fills it,
    // or the stage stopped with none filling.
    void wait_for_oldest();
    // How many slots from the oldest not taken are filled one after
    // another, up to `most`, without waiting: the taker takes each in
    // turn.
    std::size_t filled_from_oldest(std::size_t most);
    // Waits until the oldest slot not taken is filled, more slots are
    // added or the stage stops, for a taker that has other work to do
    // while it waits.
    void wait_for_oldest_or_slots();
    void release_oldest();
    // Frees the place of the oldest slot taken and not yet freed.
    void free_oldest();

    // Waits until every slot has been taken or the stage stopped.
    void wait_all();
    // Waits until no slot is being filled; once stopped, none will be.
    void wait_idle();

private:
    [[nodiscard]] bool may_claim() const noexcept
    {
        return open_ && !stopped_ && next_ < slots_ && next_ < limit_ && next_ < freed_ + ring_;
    }
    void stop_locked();
    void filled_locked(std::size_t slot);
    // One more place is free: a claim waiting for room is woken once there
    // is enough of it.
    void freed_one_locked();

    std::mutex mutex_;
    std::condition_variable slot_free_;
    std::condition_variable changed_; // a slot was filled or taken, or the stage stopped
    std::size_t slots_;
    std::size_t ring_;
    std::size_t wake_room_;
    std::size_t next_ = 0;  // the next slot to hand out
    std::size_t taken_ = 0; // slots taken, in order
    std::size_t freed_ = 0; // places freed, in order
    std::size_t limit_ = ~std::size_t{0};
    bool frees_on_take_ = true;
    std::size_t filling_ = 0; // slots handed out and not yet filled
    std::size_t claims_waiting_ = 0;
    std::vector<bool> filled_;
    bool open_ = false;
    bool taking_ = false; // a thread is taking slots
    bool stopped_ = false;
};

template <class Take> void OrderedStage::done(std::size_t slot, Take&& take)
{
    std::unique_lock lock(mutex_);
    filled_locked(slot);
    if (taking_) {
        // That thread takes this slot too once it comes to it.
        return;
    }
    taking_ = true;
    while (!stopped_ && taken_ < slots_ && filled_[taken_ % ring_]) {
        // Taken before the take runs, so that a slot filled into the same
        // place meanwhile (its place freed apart) keeps its mark; the place
        // itself is freed only once the take is done with it.
        const std::size_t next = taken_++;
        filled_[next % ring_] = false;
        lock.unlock();
        const bool go_on = take(next);
        lock.lock();
        if (frees_on_take_) {
            freed_one_locked();
        }
        if (!go_on) {
            stop_locked();
        }
    }
    taking_ = false;
    // For wait_all(), and for wait_idle() once stopped.
    if (taken_ == slots_ || stopped_) {
        changed_.notify_all();
    }
}

template <class Fill> void OrderedStage::wait_for_oldest(Fill&& fill)
{
    std::unique_lock lock(mutex_);
    const std::size_t oldest = taken_;
    if (next_ == oldest && !stopped_) {
        // No thread has begun it: the caller does it rather than wait.
        ++next_;
        ++filling_;
        lock.unlock();
        fill(oldest);
        lock.lock();
        filled_locked(oldest);
    }
    changed_.wait(lock, [&] { return filled_[oldest % ring_] || (stopped_ && filling_ == 0); });
}

} // namespace testdata

#endif
