// How a test's copy is made: the settings a copy is given, and the plan
// made from them once its count is read, which the copy follows and the
// series counts the copy's memory by.
#ifndef TESTDATA_COPY_PLAN_HPP
#define TESTDATA_COPY_PLAN_HPP

#include "parted_copy.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace testdata::perturb {

// What a copy is given before its count is read: the sizes of the blocks
// in which input is read and output written, the shortest rows read ahead,
// and whether its input may stall.
struct CopySettings {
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

// A copy's plan, once its count is read.
struct CopyPlan {
    // The rows read in parts (parted_copy.hpp), where their text allows;
    // else, or where the parts leave them to it, in order.
    bool in_parts = false;
    // Read in order, the values are read ahead on the pool (read_ahead.hpp).
    bool read_ahead = false;
    // The memory the copy holds while in flight, beside the parts' window.
    std::size_t memory = 0;
};

// The plan for rows of `d` values that take `rows_bytes` of text after
// the count, with `parts` where they may be read in parts.
CopyPlan plan_copy(std::int32_t d, std::uint64_t rows_bytes, const CopySettings& settings,
                   const std::optional<PartPlan>& parts) noexcept;

} // namespace testdata::perturb

#endif
