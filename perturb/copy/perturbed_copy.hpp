// The perturbed copy of one test: a count, then two rows of that many
// numbers read from a stream, and the copy's three lines written to another.
#ifndef TESTDATA_PERTURBED_COPY_HPP
#define TESTDATA_PERTURBED_COPY_HPP

#include "copy_result.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace testdata::perturb {

struct KernelSet;

// How a copy buffers: the sizes of the blocks in which input is read and
// output written, and whether its values are read on a thread of their own.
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

// Reads one test input (a count d, then two rows of d numbers each) from
// `in` and writes its perturbed copy to `out` as three lines, with the
// kernels of `kernels`.
Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, const KernelSet& kernels,
                      Buffering buffering = {});

} // namespace testdata::perturb

#endif
