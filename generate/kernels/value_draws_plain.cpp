// The value draws in interleaved chains of plain arithmetic.
#include "value_draws.hpp"

#include "random_lanes.hpp"

namespace testdata::generate::plain {

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    // Four chains: a step's multiplication waits on the one before it, and
    // four keep the multiplier busy.
    constexpr std::size_t lanes = 4;
    RandomLanes<lanes> draws(rng);
    std::size_t k = 0;
    for (; count - k >= lanes; k += lanes) {
        const auto group = draws.next();
        for (std::size_t j = 0; j < lanes; ++j) {
            values[k + j] = static_cast<std::uint16_t>(group[j] % 101 << shift);
        }
    }
    rng.discard(k);
    for (; k < count; ++k) {
        values[k] = static_cast<std::uint16_t>(rng.next() % 101 << shift);
    }
}

} // namespace testdata::generate::plain
