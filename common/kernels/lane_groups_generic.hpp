// The loop of the kernels that make one draw per item in lanes: whole
// groups of lanes, then the rest one draw at a time. Included by each of
// them inside its set's namespace (and target region), after
// random_source.hpp and <cstddef>, so that each set compiles its own copy.
#ifndef TESTDATA_LANE_GROUPS_GENERIC_HPP
#define TESTDATA_LANE_GROUPS_GENERIC_HPP

// Items 0 to count - 1, one draw each, in the random source's order: each
// whole group of Lanes::lanes items by group(draws, k), from lanes that
// start at rng's next draw, then the rest by one(k), each of which draws
// from rng itself. Leaves rng past the count draws.
template <class Lanes, class Group, class One>
void in_lane_groups(RandomSource& rng, std::size_t count, Group group, One one) noexcept
{
    constexpr std::size_t lanes = Lanes::lanes;
    std::size_t k = 0;
    if (count >= lanes) {
        Lanes draws(rng);
        for (; count - k >= lanes; k += lanes) {
            group(draws, k);
        }
        rng.discard(k);
    }
    for (; k < count; ++k) {
        one(k);
    }
}

#endif
