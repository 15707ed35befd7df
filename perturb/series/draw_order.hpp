// Where each test's draws start: from its count and the counts before it,
// so that a test can be copied on any thread once the counts before it are
// read.
#ifndef TESTDATA_DRAW_ORDER_HPP
#define TESTDATA_DRAW_ORDER_HPP

#include "random_source.hpp"

#include <cstdint>
#include <optional>

namespace testdata::perturb {

// A test makes one draw a value of its two rows, 2d for a count d > 0,
// whether its copy is written or a fault stops it: a bad test leaves the
// next test's draws where a good one would. A count that cannot be read
// falls back on the last one read in the run (0 before any). A test whose
// input cannot be opened makes none.
class DrawOrder {
public:
    explicit DrawOrder(RandomSource first) noexcept : next_(first) {}

    // The source at the next test's first draw.
    [[nodiscard]] RandomSource first_draw() const noexcept { return next_; }

    // Moves past the next test's draws, given its count.
    void pass_test(std::optional<std::int32_t> count) noexcept
    {
        if (count) {
            last_count_ = *count;
        }
        if (last_count_ > 0) {
            next_.discard(2 * static_cast<std::uint64_t>(last_count_));
        }
    }

private:
    RandomSource next_;
    std::int32_t last_count_ = 0;
};

} // namespace testdata::perturb

#endif
