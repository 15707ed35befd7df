// The rows of a large test in parts: read, tokenized, perturbed and
// formatted side by side, each part's draws leaped to from the values
// before it, and written in order.
#ifndef TESTDATA_PARTED_COPY_HPP
#define TESTDATA_PARTED_COPY_HPP

#include "copy_result.hpp"
#include "random_source.hpp"
#include "work_pool.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

namespace testdata::perturb {

struct KernelSet;

// A test's text, read at any place and from any thread.
class PartSource {
public:
    // Up to `n` bytes from `offset` into `into`: how many, fewer only at
    // the end of the text; -1 with errno set where reading failed.
    virtual long long read_at(std::uint64_t offset, char* into, std::size_t n) noexcept = 0;

    // The text's length, as it was when the test was opened.
    [[nodiscard]] virtual std::uint64_t size() const noexcept = 0;

protected:
    PartSource() = default;
    PartSource(const PartSource&) = default;
    PartSource& operator=(const PartSource&) = default;
    ~PartSource() = default;
};

// Threads that may take part in a copy's parts, besides the copy's own.
class PartHelpers {
public:
    // Hands `work` to up to `count` threads; those that come once the work
    // has ended return at once. Called from any thread that takes part.
    virtual void offer(const std::shared_ptr<SharedWork>& work, unsigned count) = 0;

    // Takes back what offer() handed out and still queues, and waits until
    // no helper is in `work`: from then on none takes part in it.
    virtual void withdraw(const SharedWork& work) noexcept = 0;

    [[nodiscard]] virtual unsigned helpers() const noexcept = 0;

protected:
    PartHelpers() = default;
    PartHelpers(const PartHelpers&) = default;
    PartHelpers& operator=(const PartHelpers&) = default;
    ~PartHelpers() = default;
};

// The most helpers a copy in parts takes: the copy's own thread writes its
// parts, every one ready in one write, and four helpers tokenize and
// format them about as fast as it writes; three left it doing parts of its
// own (0.95 of the time with four), and five or six gained nothing
// (bench/perturb.sh's big test, alternating runs).
constexpr unsigned parts_helpers = 4;

// Empties a copy's output, so that the copy can be made again from its
// start: a copy in parts leaves what it cannot decide to reading in order.
class OutputRewind {
public:
    // False with errno set where it cannot.
    virtual bool rewind() noexcept = 0;

protected:
    OutputRewind() = default;
    OutputRewind(const OutputRewind&) = default;
    OutputRewind& operator=(const OutputRewind&) = default;
    ~OutputRewind() = default;
};

// How a test is cut: the bytes of text a part starts with (it then goes on
// to the end of a token), how many parts may be held at once, and the
// shortest rows (in bytes after the count) that are cut at all.
struct PartPlan {
    std::size_t part_bytes = std::size_t{1} << 19;
    std::size_t window = 32;
    std::uint64_t from_bytes = 0;
};

// Writes the count line and the two rows of `d` (> 0) values of a test
// whose rows start at `start` in `source` (directly after the count),
// perturbed from `rng`, to `out`, and gives the copy's result: done, or a
// failed write. No part is read past the 2d values. `helpers` may be null:
// the parts are then done on the calling thread alone. Nothing where the
// copy is left to reading in order, which `out` may then hold the start
// of: where the rows hold a fault (reading in order places and words it,
// and tells whether a failed write comes first), or a token longer than a
// part may hold, or where another copy is in parts (one at a time takes
// the helpers and the window's memory), or that memory cannot be had.
std::optional<Result> write_copy_in_parts(PartSource& source, std::uint64_t start, std::int32_t d, RandomSource rng,
                                          const KernelSet& kernels, std::ostream& out, PartPlan plan,
                                          PartHelpers* helpers);

// The memory that one part's share of the window takes, for parts of
// `part_bytes`.
std::size_t part_share_bytes(std::size_t part_bytes) noexcept;

// Frees the window's buffers, which are otherwise kept for the next copy
// in parts, unless a copy holds them: for a run that goes on on one thread.
void give_back_part_window() noexcept;

} // namespace testdata::perturb

#endif
