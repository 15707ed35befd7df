// A test's values read on a thread of their own, a ring of slots ahead of
// the copy that takes them: reading and tokenizing then run beside
// perturbing and writing, which on a large test take about as long.
#ifndef TESTDATA_READ_AHEAD_HPP
#define TESTDATA_READ_AHEAD_HPP

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace testdata::perturb {

class RowValues;
struct Result;

class ReadAhead {
public:
    // Starts reading `rows`, which the thread alone touches until stop().
    explicit ReadAhead(RowValues& rows);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() { stop(); }

    // Up to `most` (at least 1) of the next values, in order; empty once
    // the rows are read or a fault ended them. Valid until the next call.
    // Rethrows what the reading thread threw.
    std::span<const std::int32_t> take(std::size_t most);

    // Once take() gave nothing: the rows' result, after the reading thread
    // has ended.
    const Result& result() noexcept;

    // Ends the reading, if it is still going on, and waits for its thread;
    // the rows may then be looked at again.
    void stop() noexcept;

private:
    // A slot of 16,384 values holds about 80 KB of a test's text, so that
    // a hand-over costs little beside a slot's work. Writing a block of
    // output, or a read, can hold one side up for a millisecond or more:
    // 32 slots keep the other side going meanwhile, in 2 MB.
    static constexpr std::size_t slot_values = std::size_t{1} << 14;
    static constexpr std::size_t slot_count = 32;
    // A side that fell asleep waiting is woken once this many slots are
    // ready for it, not for each one: falling asleep and waking cost about
    // as much as a slot's work.
    static constexpr std::size_t wake_slots = 4;

    struct Slot {
        std::array<std::int32_t, slot_values> values;
        std::size_t count = 0;
        bool last = false; // no slot follows
    };

    void read_all();
    // Whether the reading side, given the slots free for it, or the taking
    // side, given the slots filled for it, is to be woken.
    [[nodiscard]] bool reader_may_go(std::size_t free_slots) const noexcept;
    [[nodiscard]] bool taker_may_go(std::size_t full_slots) const noexcept;
    // Waits until `some()`; if that takes long, asleep on `asleep` until
    // `enough()`.
    template <class Some, class Enough> void wait(std::atomic<bool>& asleep, Some some, Enough enough);
    // Wakes the other side if it sleeps on `asleep` and `enough()`.
    template <class Enough> void wake(const std::atomic<bool>& asleep, Enough enough);

    // On the heap, as Windows gives a thread a stack of 1 MiB; the values
    // are left uninitialised, each read only after it was filled.
    std::unique_ptr<Slot[]> slots_ = std::make_unique_for_overwrite<Slot[]>(slot_count);
    RowValues& rows_;
    // Slots filled and slots taken back, counted from the start: a slot's
    // contents are handed over by the store to these counts. Only the
    // reading side stores filled_, and only the taking side emptied_, the
    // number of the slot it takes from.
    std::atomic<std::size_t> filled_{0};
    std::atomic<std::size_t> emptied_{0};
    std::atomic<bool> finished_{false}; // the last slot is filled
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_; // set before the last slot is counted
    std::atomic<bool> reader_asleep_{false};
    std::atomic<bool> taker_asleep_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    // The taking side's own: whether it holds its slot, and its place in it.
    bool holding_ = false;
    std::size_t taken_ = 0;
    std::thread thread_;
};

} // namespace testdata::perturb

#endif
