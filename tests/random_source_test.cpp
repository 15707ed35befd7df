// The random source: known sequences, its range, the model, the clock seed,
// and leaps and lanes.
#include "kernels/random_lanes.hpp"
#include "random_source.hpp"

#include "model.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <vector>

using testdata::RandomSource;

TEST(RandomSource, KnownSequences)
{
    RandomSource rng;
    rng.seed(1);
    const std::vector<std::uint32_t> expected{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (const auto value : expected) {
        EXPECT_EQ(rng.next(), value);
    }
    rng.seed(0);
    EXPECT_EQ(rng.next(), 38U);

    RandomSource unseeded;
    EXPECT_EQ(unseeded.next(), 41U) << "an unseeded source starts from state 1";
}

TEST(RandomSource, TheTopStateBitNeverShows)
{
    // The top state bit never shows: a state whose bits 16..30 are all set
    // gives 32767 whether bit 31 is set or not.
    for (const std::uint32_t top : {0U, 0x80000000U}) {
        // Find a predecessor of a state with bits 16..30 set by inverting one step.
        const std::uint32_t target = top | 0x7FFF0000U;
        // 214013 is odd, so it has an inverse modulo 2^32.
        std::uint32_t inverse = 1;
        for (int i = 0; i < 5; ++i) {
            inverse *= 2U - 214013U * inverse;
        }
        RandomSource rng;
        rng.seed((target - 2531011U) * inverse);
        EXPECT_EQ(rng.next(), 32767U);
    }
}

TEST(RandomSource, MatchesTheModelForManySeeds)
{
    for (std::uint32_t seed : {0U, 1U, 2U, 1'700'000'000U, 0xFFFFFFFFU}) {
        RandomSource rng;
        rng.seed(seed);
        model::Lcg reference{seed};
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(rng.next(), static_cast<std::uint32_t>(reference.next())) << "seed " << seed;
        }
    }
}

TEST(RandomSource, ClockSeedIsTheLow32BitsOfUnixSeconds)
{
    EXPECT_EQ(testdata::seed_for_seconds(1), 1U);
    EXPECT_EQ(testdata::seed_for_seconds(0x1'2345'6789LL), 0x2345'6789U);

    const auto before = test_support::unix_seconds();
    RandomSource rng;
    rng.seed_from_clock();
    const auto after = test_support::unix_seconds();
    const std::uint32_t drawn = rng.next();
    const bool matched = test_support::some_clock_seed(before, after, [&](std::uint32_t seed) {
        RandomSource expected;
        expected.seed(seed);
        return expected.next() == drawn;
    });
    EXPECT_TRUE(matched);
}

// Leaps and interleaved lanes must give exactly the sequence of next().
TEST(RandomSource, LeapsAndLanesFollowTheSequence)
{
    for (const std::uint64_t count : {0ULL, 1ULL, 2ULL, 3ULL, 16ULL, 1000ULL, 65537ULL}) {
        RandomSource stepped;
        stepped.seed(123456789U);
        for (std::uint64_t i = 0; i < count; ++i) {
            stepped.next();
        }
        RandomSource leapt;
        leapt.seed(123456789U);
        leapt.discard(count);
        EXPECT_EQ(leapt.state(), stepped.state()) << count << " steps";
    }

    RandomSource rng;
    rng.seed(42);
    testdata::RandomLanes<3> lanes(rng);
    for (int group = 0; group < 100; ++group) {
        for (const std::uint32_t draw : lanes.next()) {
            ASSERT_EQ(draw, rng.next()) << "group " << group;
        }
    }
}
