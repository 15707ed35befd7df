// Draws of the random source made in several interleaved chains of plain
// arithmetic, for loops that need one draw per item.
#ifndef TESTDATA_RANDOM_LANES_HPP
#define TESTDATA_RANDOM_LANES_HPP

#include "random_source.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace testdata {

// The states that give the next `Lanes` draws of rng, in order: where
// chains that each leap `Lanes` steps start.
template <std::size_t Lanes> std::array<std::uint32_t, Lanes> next_states(const RandomSource& rng) noexcept
{
    std::array<std::uint32_t, Lanes> states{};
    std::uint32_t state = rng.state();
    for (auto& lane : states) {
        state = RandomSource::step(state);
        lane = state;
    }
    return states;
}

// Each step of the generator waits on the multiplication of the step
// before, a few cycles in all, which bounds a loop of one draw per item.
// Lane j holds the state of draws j, j + Lanes, j + 2 Lanes, ... and leaps
// Lanes steps at a time, so the lanes' multiplications overlap. The draws
// come out in the source's own order.
template <std::size_t Lanes> class RandomLanes {
public:
    static constexpr std::size_t lanes = Lanes;

    // Starts with the draw that rng.next() would give next; the caller
    // moves rng on by the draws it used (RandomSource::discard).
    explicit RandomLanes(const RandomSource& rng) noexcept : states_(next_states<Lanes>(rng)) {}

    // The next Lanes draws, in order.
    std::array<std::uint32_t, Lanes> next() noexcept
    {
        std::array<std::uint32_t, Lanes> draws{};
        for (std::size_t j = 0; j < Lanes; ++j) {
            draws[j] = RandomSource::draw_of(states_[j]);
            states_[j] = leap(states_[j]);
        }
        return draws;
    }

private:
    static constexpr RandomSource::Leap leap = RandomSource::leap(Lanes);
    std::array<std::uint32_t, Lanes> states_{};
};

} // namespace testdata

#endif
