// A test's values read on a pool thread, a ring of slots ahead of the copy
// that takes them: reading and tokenizing then run beside perturbing and
// writing, which on a large test take about as long.
#ifndef TESTDATA_READ_AHEAD_HPP
#define TESTDATA_READ_AHEAD_HPP

#include "ordered_stage.hpp"
#include "work_pool.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

namespace testdata::perturb {

class RowValues;
struct Result;

// Whether a copy of rows of `d` values gains by reading them ahead: where
// they are long enough to pay for the hand-over, and the process may run on
// more than one processor, where the two sides would not take turns.
bool read_ahead_pays(std::int32_t d) noexcept;

// The shortest rows read ahead where it pays.
constexpr std::int32_t read_ahead_from = std::int32_t{1} << 19;

class ReadAhead {
public:
    // Posts the reading of `rows` to the pool. Until a pool thread begins,
    // the copy reads each slot itself as it needs it, so that it never
    // waits for a thread that other work holds. `rows` is the reading's
    // alone until stop(). Throws what allocating the ring or posting it
    // throws.
    explicit ReadAhead(RowValues& rows);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() { stop(); }

    // Up to `most` (at least 1) of the next values, in order; empty once
    // the rows are read or a fault ended them. Valid until the next call.
    // Rethrows what the reading threw, once every value read before it was
    // taken.
    std::span<const std::int32_t> take(std::size_t most);

    // Once take() gave nothing: the rows' result, after the reading ended.
    const Result& result() noexcept;

    // Ends the reading, if it is still going on, and waits until no slot
    // is being filled; the rows may then be looked at again.
    void stop() noexcept;

private:
    // A slot of 16,384 values holds about 80 KB of a test's text, so that
    // a hand-over costs little beside a slot's work. Writing a block of
    // output, or a read, can hold one side up for a while: 32 slots keep
    // the other side going meanwhile, in 2 MB.
    static constexpr std::size_t slot_values = std::size_t{1} << 14;
    static constexpr std::size_t slot_count = 32;
    // The reading, finding the ring full, sleeps until this many slots are
    // free: falling asleep and waking cost about as much as a slot's work.
    static constexpr std::size_t wake_slots = 4;

public:
    // The memory a copy read ahead holds.
    static constexpr std::size_t ring_bytes = slot_values * slot_count * sizeof(std::int32_t);

private:
    struct Slot {
        std::array<std::int32_t, slot_values> values;
        std::size_t count = 0;
        bool last = false; // no slot follows
    };

    // What the pool's thread and the copy share, held by both: the slots,
    // handed from the reading to the copy by the stage, and who reads. One
    // side at a time reads, a slot at a time: the copy, while no pool
    // thread has begun; once one has, it reads to the end or the stop.
    class Ring final : public SharedWork {
    public:
        explicit Ring(RowValues& rows) : rows_(rows) {}
        void take_part() noexcept override;
        // Reads the next slot, which the caller claimed; whether it is the
        // last.
        bool fill(std::size_t claimed) noexcept;

        enum Reader { none, copy, pool, stopped };
        std::atomic<Reader> reader{none};
        OrderedStage stage{~std::size_t{0}, slot_count, wake_slots};
        // On the heap, as Windows gives a thread a stack of 1 MiB; the
        // values are left uninitialised, each read only after it was filled.
        std::unique_ptr<Slot[]> slots = std::make_unique_for_overwrite<Slot[]>(slot_count);
        // Set with the last slot: what the reading threw.
        std::exception_ptr failure;

    private:
        RowValues& rows_;
    };

    RowValues& rows_;
    std::shared_ptr<Ring> ring_;
    // The copy's own: whether it holds the oldest slot, its place in it.
    bool holding_ = false;
    std::size_t slot_ = 0;
    std::size_t taken_ = 0;
};

} // namespace testdata::perturb

#endif
