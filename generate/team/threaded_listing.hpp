// The listing made by a team of threads: the selection solved in chunks of
// steps side by side and stitched in order, then the lines made in blocks
// side by side and written in order; byte for byte the one-thread listing.
#ifndef TESTDATA_THREADED_LISTING_HPP
#define TESTDATA_THREADED_LISTING_HPP

#include "random_source.hpp"
#include "work_plan.hpp"
#include "write_result.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace testdata::generate {

struct KernelSet;

// The listing of `n` slots, `b` of them of kind B (b <= 0 for none, b <= n),
// by plan.threads threads (at least 2), each of which finds its part of
// the draws by leaping `rng` there. Leaves `rng` past the draws of what was
// written. None, with nothing drawn or written, where no thread could be
// started or the memory for the team's work could not be had.
std::optional<WriteResult> write_listing_on_threads(std::int32_t b, std::int32_t n, RandomSource& rng,
                                                    std::ostream& out, const KernelSet& kernels, const WorkPlan& plan);

} // namespace testdata::generate

#endif
