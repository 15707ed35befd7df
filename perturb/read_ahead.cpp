// The read-ahead thread, and the hand-over of its slots.
#include "read_ahead.hpp"

#include "row_values.hpp"

#include <algorithm>
#include <chrono>
#ifndef _WIN32
#include <signal.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace testdata::perturb {

namespace {

// Tells the processor that the thread waits in a loop, which spares the
// other thread of its core.
void spin_pause() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    _mm_pause();
#elif defined(__aarch64__) && !defined(_MSC_VER)
    asm volatile("yield");
#endif
}

} // namespace

ReadAhead::ReadAhead(RowValues& rows) : rows_(rows)
{
#ifdef _WIN32
    thread_ = std::thread([this] { read_all(); });
#else
    // Signals are left to the copy's own thread, whose handler removes the
    // temporary file while the others stay blocked: the reading thread
    // blocks them all, from the mask it is started with.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    thread_ = std::thread([this] { read_all(); });
#endif
}

template <class Some, class Enough> void ReadAhead::wait(std::atomic<bool>& asleep, Some some, Enough enough)
{
    // The two sides take about as long for a slot, so most waits are
    // short, and a wait first looks again for a tenth of a millisecond.
    const auto start = std::chrono::steady_clock::now();
    do {
        for (int look = 0; look < 64; ++look) {
            if (some()) {
                return;
            }
            spin_pause();
        }
    } while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(100));
    std::unique_lock lock(mutex_);
    asleep.store(true);
    changed_.wait(lock, enough);
    asleep.store(false);
}

template <class Enough> void ReadAhead::wake(const std::atomic<bool>& asleep, Enough enough)
{
    // A sleeper looks at the counts under the lock before it sleeps, and
    // the counts are stored before `asleep` is read here: taking the lock
    // means that it either sees the new count or is woken.
    if (asleep.load() && enough()) {
        {
            const std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }
}

bool ReadAhead::reader_may_go(std::size_t free_slots) const noexcept
{
    return free_slots >= wake_slots || stopping_.load();
}

bool ReadAhead::taker_may_go(std::size_t full_slots) const noexcept
{
    return full_slots >= wake_slots || finished_.load();
}

void ReadAhead::read_all()
{
    for (std::size_t n = 0;; ++n) {
        const auto free_slots = [&] {
            return slot_count - (n - emptied_.load());
        };
        wait(
            reader_asleep_, [&] { return free_slots() != 0 || stopping_.load(); },
            [&] { return reader_may_go(free_slots()); });
        if (stopping_.load()) {
            return;
        }
        // Filled outside the lock: the taking side looks at no slot that
        // filled_ does not count.
        Slot& slot = slots_[n % slot_count];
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
            failure_ = std::current_exception();
            slot.last = true;
        }
        const bool last = slot.last;
        filled_.store(n + 1);
        if (last) {
            finished_.store(true);
        }
        wake(taker_asleep_, [&] { return taker_may_go(n + 1 - emptied_.load()); });
        if (last) {
            return;
        }
    }
}

std::span<const std::int32_t> ReadAhead::take(std::size_t most)
{
    std::size_t taking = emptied_.load(std::memory_order_relaxed);
    if (holding_ && taken_ == slots_[taking % slot_count].count) {
        if (slots_[taking % slot_count].last) {
            return {};
        }
        emptied_.store(++taking);
        holding_ = false;
        wake(reader_asleep_, [&] { return reader_may_go(slot_count - (filled_.load() - taking)); });
    }
    const Slot& slot = slots_[taking % slot_count];
    if (!holding_) {
        const auto full_slots = [&] {
            return filled_.load() - taking;
        };
        wait(
            taker_asleep_, [&] { return full_slots() != 0; }, [&] { return taker_may_go(full_slots()); });
        holding_ = true;
        taken_ = 0;
        if (slot.last && failure_) {
            std::rethrow_exception(failure_);
        }
    }
    if (taken_ == slot.count) {
        return {}; // only a last slot is filled with nothing
    }
    const std::size_t n = std::min(most, slot.count - taken_);
    const std::span<const std::int32_t> values(slot.values.data() + taken_, n);
    taken_ += n;
    return values;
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
    stopping_.store(true);
    wake(reader_asleep_, [] { return true; });
    thread_.join();
}

} // namespace testdata::perturb
