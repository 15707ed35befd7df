// Each fast path of generate against its plain form on the same inputs:
// the vector and the plain count searches, the broadword and the deposit
// bit selects, both selections, and the value draws in lanes, in SSE2 and
// with SSE4.1.
#include "rank_search.hpp"
#include "selection.hpp"
#include "value_draws.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace generate = testdata::generate;
using testdata::RandomSource;

namespace {

// Running counts as the selection keeps them: 0 first, never decreasing,
// up to 32768, with unused positions (0xFFFF) at the end.
generate::RunningCounts some_counts(std::mt19937& random)
{
    // Value initialisation leaves position 0 at 0 and the loop starts at 1, so a search always has
    // an answer, even for rank 0.
    generate::RunningCounts before{};
    const auto used = std::uniform_int_distribution<std::size_t>(1, 32)(random);
    // About one array in three takes steps of at most 2, which gives runs of equal counts. The
    // others spread out: 31 steps of 1024 reach 31744, well below the 0xFFFF marker.
    const auto step_limit = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? 2 : 1024;
    std::uniform_int_distribution<int> step(0, step_limit);
    for (std::size_t k = 1; k < before.size(); ++k) {
        // The previous count is read only while k is below used, so a step is never added to
        // 0xFFFF.
        before[k] = k < used ? static_cast<std::uint16_t>(std::min(before[k - 1] + step(random), 32768)) : 0xFFFF;
    }
    return before;
}

} // namespace

TEST(GeneratePaths, CountSearchesAgree)
{
    std::mt19937 random(1);
    for (int round = 0; round < 2000; ++round) {
        const generate::RunningCounts before = some_counts(random);
        // Ends as the last live count, since the counts never decrease and the markers are passed
        // over.
        std::uint32_t top = 0;
        for (const auto count : before) {
            top = count == 0xFFFF ? top : count;
        }
        // Every rank the selection can ask: below the live total, and the
        // edges of each count.
        for (std::uint32_t rank = 0; rank <= std::min<std::uint32_t>(top + 5, 32767); rank += rank < 100 ? 1 : 97) {
            const auto r = static_cast<std::uint16_t>(rank);
            const std::size_t plain = generate::last_at_most_plain(before, r);
            // Together these two checks fix the answer without trusting the plain form: of equal
            // counts the last one wins. With counts 0, 2, 2, 5, rank 4 gives position 2 and rank 5
            // gives position 3. The test for 31 comes first so that nothing is read past the end.
            ASSERT_LE(before[plain], r);
            ASSERT_TRUE(plain == 31 || before[plain + 1] > r);
#ifdef TESTDATA_HAVE_SSE2
            ASSERT_EQ(generate::last_at_most_sse2(before, r), plain) << "round " << round << " rank " << rank;
#endif
            ASSERT_EQ(generate::last_at_most(before, r), plain);
        }
    }
}

TEST(GeneratePaths, BitSelectsAgree)
{
    std::mt19937_64 random(2);
    // Every bit set, each end bit alone, both ends together, and alternating full and empty bytes.
    std::vector<std::uint64_t> words{~std::uint64_t{0}, 1, std::uint64_t{1} << 63, 0x8000000000000001U,
                                     0x00FF00FF00FF00FFU};
    for (int i = 0; i < 3000; ++i) {
        // Sparse and dense words alike.
        std::uint64_t word = random();
        // Each further AND halves the expected number of set bits: about 32, 16, 8 and 4 as i % 4
        // goes from 0 to 3.
        for (int thin = i % 4; thin > 0; --thin) {
            word &= random();
        }
        // The forced bit keeps the word from being zero, which would have no rank to ask for, and
        // takes each of the 64 positions in turn.
        words.push_back(word | std::uint64_t{1} << (i % 64));
    }
#ifdef TESTDATA_HAVE_BMI2
    // The macro only says that the deposit form was compiled; whether to run it is asked of the
    // processor at run time.
    const bool deposit = testdata::fast_bit_deposit();
#endif
    for (const std::uint64_t word : words) {
        const auto set = static_cast<unsigned>(std::popcount(word));
        // Ranks count set bits from 0, so the popcount is the first rank out of range.
        for (unsigned rank = 0; rank < set; ++rank) {
            const unsigned plain = generate::select_in_word_plain(word, rank);
            ASSERT_EQ(generate::select_in_word(word, rank), plain) << std::hex << word << " rank " << rank;
#ifdef TESTDATA_HAVE_BMI2
            if (deposit) {
                ASSERT_EQ(generate::select_in_word_deposit(word, rank), plain) << std::hex << word;
            }
#endif
        }
    }
}

// Both word searches over whole selections, window slides and compactions
// included; the default one is also held to the walk by generate_test.
TEST(GeneratePaths, SelectionsAgree)
{
    if (!testdata::fast_bit_deposit()) {
        GTEST_SKIP() << "this processor has no fast bit deposit";
    }
    struct Case {
        std::int32_t b, n;
    };
    for (const Case c : {Case{0, 10}, Case{5, 5}, Case{3, 7}, Case{1, 100'000}, Case{33'000, 33'005},
                         Case{40'000, 80'000}, Case{200'000, 300'000}}) {
        std::vector<std::vector<generate::Kind>> kinds;
        std::vector<std::uint32_t> states;
        for (const auto search : {generate::WordSearch::broadword, generate::WordSearch::deposit}) {
            // A fresh source with the same seed for each search, so that only the search can make
            // the results differ.
            RandomSource rng;
            rng.seed(77);
            generate::Selection selection(c.b, c.n);
            selection.choose(rng, search);
            generate::KindScan scan = selection.kinds();
            std::vector<generate::Kind> listed;
            listed.reserve(static_cast<std::size_t>(c.n));
            for (std::int32_t i = 0; i < c.n; ++i) {
                listed.push_back(scan.kind_of(i));
            }
            kinds.push_back(listed);
            // Kept as well as the kinds, to catch a search that chooses the same slots but leaves
            // the source elsewhere.
            states.push_back(rng.state());
        }
        EXPECT_EQ(kinds[0], kinds[1]) << "B " << c.b << " N " << c.n;
        EXPECT_EQ(states[0], states[1]);
    }
}

TEST(GeneratePaths, ValueDrawsAgree)
{
    // Zero values must leave the source and the sentinel as they were; 15, 16, 17 and 33 sit on
    // and around multiples of 16, where a form working in groups has a tail to finish.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                    std::size_t{33}, std::size_t{1000}, std::size_t{1024}}) {
        for (const std::uint32_t seed : {0U, 1U, 0xFFFFFFFFU, 1'766'000'000U}) {
            for (const unsigned shift : {0U, 4U}) {
                RandomSource model;
                model.seed(seed);
                std::vector<std::uint16_t> expected(count);
                for (auto& value : expected) {
                    // The remainder is taken before the shift: a remainder of 57 is stored as 57,
                    // or as 912 with shift 4. The largest value, 1600, fits 16 bits and cannot be
                    // mistaken for the sentinel.
                    value = static_cast<std::uint16_t>(model.next() % 101 << shift);
                }
                // One sentinel past the end, which no form may touch.
                std::vector<std::uint16_t> lanes(count + 1, 0xBEEF);
                RandomSource rng;
                rng.seed(seed);
                generate::draw_values_lanes(rng, lanes.data(), count, shift);
                // Equal states show that the draws made leave the source where count single draws
                // do, so later draws carry on alike.
                EXPECT_EQ(rng.state(), model.state());
                EXPECT_EQ(lanes.back(), 0xBEEF);
                // The sentinel has to go before the comparison, since expected holds only count
                // values.
                lanes.pop_back();
                EXPECT_EQ(lanes, expected) << count << " values, seed " << seed;
#ifdef TESTDATA_HAVE_SSE2
                for (const bool sse41 : {false, true}) {
                    if (sse41 && !testdata::sse41()) {
                        continue;
                    }
                    std::vector<std::uint16_t> vector(count + 1, 0xBEEF);
                    // The run before this one moved the source on, so each form starts again from
                    // the seed.
                    rng.seed(seed);
                    (sse41 ? generate::draw_values_sse41 : generate::draw_values_sse2)(rng, vector.data(), count,
                                                                                       shift);
                    EXPECT_EQ(rng.state(), model.state());
                    EXPECT_EQ(vector.back(), 0xBEEF);
                    vector.pop_back();
                    EXPECT_EQ(vector, expected) << count << " values, seed " << seed << (sse41 ? ", SSE4.1" : ", SSE2");
                }
#endif
            }
        }
    }
}
