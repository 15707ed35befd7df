// The perturbed copy of one test: a count, then two rows of that many
// numbers read from a stream, and the copy's three lines written to another.
#ifndef TESTDATA_PERTURBED_COPY_HPP
#define TESTDATA_PERTURBED_COPY_HPP

#include "copy_plan.hpp"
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

// The copy of one test in two steps: its count, which tells how many draws
// the test makes, and then its three lines. The count may be read on
// another thread than the one that writes, but not at the same time.
class TestCopy {
public:
    // `in` stays the copy's until it is done.
    TestCopy(std::istream& in, const KernelSet& kernels, CopySettings settings = {});

    // The count, or nothing where it cannot be read (write() then gives the
    // fault). Reads it only once, and plans the copy.
    std::optional<std::int32_t> read_count();

    // The copy's plan, once the count is read.
    [[nodiscard]] const CopyPlan& plan() const noexcept { return plan_; }

    // The count if it was read, without reading.
    [[nodiscard]] std::optional<std::int32_t> count() const noexcept
    {
        return counted_ && count_fault_.outcome == Outcome::ok ? std::optional(d_) : std::nullopt;
    }

    // Before the count is read: lets the copy read the rows from `source`,
    // the same text as the stream's, in parts side by side, where at least
    // `plan.from_bytes` of it follow the count; where the parts leave the
    // copy to reading in order, `rewind` empties the output first.
    void allow_parts(PartSource& source, PartPlan plan, OutputRewind& rewind) noexcept
    {
        parts_ = {&source, plan, &rewind};
    }
    // The threads that take part in the parts, besides the copy's own.
    void lend_helpers(PartHelpers* helpers) noexcept { helpers_ = helpers; }

    // Reads the count unless read_count() did, then the rows, and writes
    // the perturbed copy to `out` as three lines, one draw of `rng` a
    // value; stops at the first fault.
    Result write(std::ostream& out, RandomSource& rng);

private:
    struct Parts {
        PartSource* source = nullptr;
        PartPlan plan;
        OutputRewind* rewind = nullptr;
    };

    NumberReader reader_;
    const KernelSet& kernels_;
    CopySettings settings_;
    bool counted_ = false;
    std::int32_t d_ = 0;
    Result count_fault_;
    Parts parts_;
    PartHelpers* helpers_ = nullptr;
    CopyPlan plan_;
};

// Reads one test input (a count d, then two rows of d numbers each) from
// `in` and writes its perturbed copy to `out` as three lines, with the
// kernels of `kernels`.
Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, const KernelSet& kernels,
                      CopySettings settings = {});

} // namespace testdata::perturb

#endif
