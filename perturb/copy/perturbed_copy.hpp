// The perturbed copy of one test: a count, then two rows of that many
// numbers read from a stream, and the copy's three lines written to another.
#ifndef TESTDATA_PERTURBED_COPY_HPP
#define TESTDATA_PERTURBED_COPY_HPP

#include "copy_result.hpp"
#include "number_reader.hpp"
#include "parted_copy.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace testdata::perturb {

struct KernelSet;

// How a copy buffers: the sizes of the blocks in which input is read and
// output written, and whether its values are read ahead on the pool.
struct Buffering {
    std::size_t read = std::size_t{1} << 16;
    // 64 KiB output blocks took about an eighth longer than 1 MiB blocks
    // on a large series written to ext4 on an AMD EPYC of the Zen 4 generation (bench/perturb.sh).
    std::size_t write = std::size_t{1} << 20;
    // The shortest rows read ahead; unset, those where it pays
    // (read_ahead_pays).
    std::optional<std::int32_t> read_ahead_from;
    // An input such as a pipe, whose reads may wait for a writer without
    // end, is never read ahead: a copy whose output failed would wait for
    // the read in flight before it could say so.
    bool input_may_stall = false;
};

// The copy of one test in two steps: its count, which tells how many draws
// the test makes, and then its three lines. The count may be read on
// another thread than the one that writes, but not at the same time.
class TestCopy {
public:
    // `in` stays the copy's until it is done.
    TestCopy(std::istream& in, const KernelSet& kernels, Buffering buffering = {});

    // The count, or nothing where it cannot be read (write() then gives the
    // fault). Reads it only once.
    std::optional<std::int32_t> read_count();

    // The count if it was read, without reading.
    [[nodiscard]] std::optional<std::int32_t> count() const noexcept
    {
        return counted_ && count_fault_.outcome == Outcome::ok ? std::optional(d_) : std::nullopt;
    }

    // Reads the rows from `source`, the same text as the stream's, in parts
    // side by side, where at least `plan.from_bytes` of it follow the count;
    // where the parts leave the copy to reading in order, `rewind` empties
    // the output first.
    void read_in_parts(PartSource& source, PartHelpers* helpers, PartPlan plan, OutputRewind& rewind) noexcept
    {
        parts_ = {&source, helpers, plan, &rewind};
    }

    // Reads the count unless read_count() did, then the rows, and writes
    // the perturbed copy to `out` as three lines, one draw of `rng` a
    // value; stops at the first fault.
    Result write(std::ostream& out, RandomSource& rng);

private:
    struct Parts {
        PartSource* source = nullptr;
        PartHelpers* helpers = nullptr;
        PartPlan plan;
        OutputRewind* rewind = nullptr;
    };

    NumberReader reader_;
    const KernelSet& kernels_;
    Buffering buffering_;
    bool counted_ = false;
    std::int32_t d_ = 0;
    Result count_fault_;
    Parts parts_;
};

// Reads one test input (a count d, then two rows of d numbers each) from
// `in` and writes its perturbed copy to `out` as three lines, with the
// kernels of `kernels`.
Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, const KernelSet& kernels,
                      Buffering buffering = {});

} // namespace testdata::perturb

#endif
