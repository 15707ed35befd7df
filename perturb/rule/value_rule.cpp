// The perturbation rule for one value.
#include "value_rule.hpp"

#include <algorithm>
#include <array>

namespace testdata::perturb {

namespace {

// Spreads up to this bound give a divisor 2s + 1 of at most 32767; above it
// the divisor exceeds every draw, which is then its own remainder.
constexpr std::uint32_t table_spreads = 16384;

// ceil(2^32 / (2s + 1)) for each spread s: with it the remainder of a draw
// is two multiplications instead of a division, which cost a sixth of the
// time of a large file on an AMD EPYC of the Zen 4 generation (bench/perturb.sh). Exact because draw and divisor are
// below 2^16 (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019). Filled at start-up rather than
// at compile time: 16,384 entries exceed the default constant-evaluation limits of clang and MSVC, and the 16,384
// divisions take a few microseconds.
const std::array<std::uint32_t, table_spreads> reciprocals = [] {
    std::array<std::uint32_t, table_spreads> table{};
    for (std::uint32_t spread = 2; spread < table_spreads; ++spread) {
        table[spread] = 0xFFFFFFFFU / (2 * spread + 1) + 1;
    }
    return table;
}();

} // namespace

std::int32_t perturb_value(std::int32_t x, RandomSource& rng)
{
    const std::int32_t q = x / 10;
    const auto spread = static_cast<std::uint32_t>(q > 2 ? q : 2);
    const std::uint32_t draw = rng.next();
    std::uint32_t r = draw;
    if (spread < table_spreads) {
        const std::uint32_t low = reciprocals[spread] * draw;
        r = static_cast<std::uint32_t>((std::uint64_t{low} * (2 * spread + 1)) >> 32);
    }
    const std::int64_t moved = std::int64_t{x} + r - spread;
    // Held within 1 to 1000 by minimum and maximum, not by branches: values
    // above 1000 and below 1 are common, and the branches mispredicted.
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(moved, 1), 1000));
}

} // namespace testdata::perturb
