// A test's values read on a thread of their own, a ring of slots ahead of
// the copy that takes them: reading and tokenizing then run beside
// perturbing and writing, which on a large test take about as long.
#ifndef TESTDATA_READ_AHEAD_HPP
#define TESTDATA_READ_AHEAD_HPP

#include <array>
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

// Whether a copy of rows of `d` values gains by reading them ahead: where
// they are long enough to pay for the thread, and the process may run on
// more than one processor, where the two threads would not take turns.
bool read_ahead_pays(std::int32_t d) noexcept;

// The shortest rows read ahead where it pays.
constexpr std::int32_t read_ahead_from = std::int32_t{1} << 19;

class ReadAhead {
public:
    // Starts reading `rows`, which the thread alone touches until stop().
    // Throws what allocating the ring or starting the thread throws.
    explicit ReadAhead(RowValues& rows);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() { stop(); }

    // Up to `most` (at least 1) of the next values, in order; empty once
    // the rows are read or a fault ended them. Valid until the next call.
    // Rethrows what the reading thread threw, once every value read before
    // it was taken.
    std::span<const std::int32_t> take(std::size_t most);

    // Once take() gave nothing: the rows' result, after the reading thread
    // has ended.
    const Result& result() noexcept;

    // Ends the reading, if it is still going on, and waits for its thread,
    // which finishes the slot it is filling first; the rows may then be
    // looked at again.
    void stop() noexcept;

private:
    // A slot of 16,384 values holds about 80 KB of a test's text, so that
    // a hand-over costs little beside a slot's work. Writing a block of
    // output, or a read, can hold one side up for a while: 32 slots keep
    // the other side going meanwhile, in 2 MB.
    static constexpr std::size_t slot_values = std::size_t{1} << 14;
    static constexpr std::size_t slot_count = 32;
    // A side that found no slot ready sleeps until this many are, and is
    // woken only then: falling asleep and waking cost about as much as a
    // slot's work.
    static constexpr std::size_t wake_slots = 4;

public:
    // The memory a reading thread holds.
    static constexpr std::size_t ring_bytes = slot_values * slot_count * sizeof(std::int32_t);

private:
    struct Slot {
        std::array<std::int32_t, slot_values> values;
        std::size_t count = 0;
        bool last = false; // no slot follows
    };

    void read_all();

    // On the heap, as Windows gives a thread a stack of 1 MiB; the values
    // are left uninitialised, each read only after it was filled.
    std::unique_ptr<Slot[]> slots_ = std::make_unique_for_overwrite<Slot[]>(slot_count);
    RowValues& rows_;
    // Guarded by mutex_: slots filled and slots taken back, counted from
    // the start, which hand a slot's contents from one side to the other;
    // whether the last slot is filled; whether the taking side has stopped
    // the reading; what the reading threw, with the last slot; and which
    // side sleeps.
    std::mutex mutex_;
    std::condition_variable filled_some_;
    std::condition_variable emptied_some_;
    std::size_t filled_ = 0;
    std::size_t emptied_ = 0;
    bool last_filled_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    bool reader_waits_ = false;
    bool taker_waits_ = false;
    // The taking side's own: whether it holds the slot at emptied_, and its
    // place in it.
    bool holding_ = false;
    std::size_t taken_ = 0;
    std::thread thread_;
};

} // namespace testdata::perturb

#endif
