// Each kernel of perturb against its plain form on the same inputs, over
// every kernel set this processor runs: the tokenizers, each followed by
// the general path where it stops, and the batch value rules.
#include "build_target.hpp"
#include "copy/input_faults.hpp"
#include "copy/number_reader.hpp"
#include "kernel_sets.hpp"
#include "kernels/perturb_kernels.hpp"
#include "rule/value_rule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace perturb = testdata::perturb;
using testdata::RandomSource;

namespace {

// Everything a reader tells about its input, read to the first failure.
struct Transcript {
    std::vector<std::int32_t> values;
    perturb::TokenFault fault; // where the reading ended

    // The line after the n-th value, for the values after which it was
    // asked: every value on the next() path, the end of each batch else.
    std::vector<std::pair<std::size_t, std::uint64_t>> lines;

    bool operator==(const Transcript& other) const { return values == other.values && fault == other.fault; }
};

// For a failure message: the reading's end, and where two readings part.
void PrintTo(const Transcript& t, std::ostream* out)
{
    const perturb::TokenFault& f = t.fault;
    *out << t.values.size() << " values, then kind " << f.kind << " at line " << f.line << " (end line " << f.end_line
         << "), found \"" << f.found << "\"" << (f.follows_number ? " after a number" : "");
    for (std::size_t i = 0; i < t.values.size() && i < 3; ++i) {
        *out << (i == 0 ? "; starts " : " ") << t.values[i];
    }
}

// Reads through next_many() with `tokenize`, and next() where it stops; or
// through next() alone where `tokenize` is null.
Transcript read_all(const std::string& input, std::size_t block, perturb::Tokenizer tokenize, std::size_t want)
{
    std::istringstream in(input);
    perturb::NumberReader reader(in, block, tokenize != nullptr ? tokenize : perturb::plain_kernel_set().tokenize);
    Transcript t;
    std::vector<std::int32_t> batch(want);
    for (;;) {
        const std::size_t taken = tokenize != nullptr ? reader.next_many(batch.data(), want) : 0;
        EXPECT_LE(taken, want);
        const std::size_t got = std::min(taken, want);
        t.values.insert(t.values.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(got));
        if (got != 0) {
            t.lines.emplace_back(t.values.size(), reader.line());
        }
        if (got == want && tokenize != nullptr) {
            continue;
        }
        std::int32_t value = 0;
        if (!reader.next(value)) {
            t.fault = perturb::fault_of(reader);
            return t;
        }
        t.values.push_back(value);
        t.lines.emplace_back(t.values.size(), reader.line());
    }
}

// Numbers of every length and sign, separated by runs of every kind of
// white space, with now and then a token the quick paths must leave alone.
std::string some_input(std::mt19937& random, std::size_t tokens)
{
    const std::vector<std::string> odd{"1.5",           "-",          "+",           "--3",
                                       "1-2",           "+-",         "x",           "12345678",
                                       "0000000000042", "2147483648", "-2147483648", std::string("\xEF\xBB\xBF") + '7',
                                       "9\x01",         "+0"};
    const std::vector<std::string> spaces{" ", " ", " ", "\n", "\r\n", "\t", "  ", "\v", "\f", std::string(20, ' ')};
    std::uniform_int_distribution<int> pick(0, 99);
    std::string text;
    for (std::size_t i = 0; i < tokens; ++i) {
        const int kind = pick(random);
        if (kind < 3) {
            text += odd[random() % odd.size()];
        } else {
            if (kind < 15) {
                text += kind < 12 ? '-' : '+';
            }
            // Up to 7 digits, then a few of 8 to 10: the window path takes
            // tokens of at most eight bytes, sign included.
            text += std::to_string(random() % (kind < 60   ? 2000
                                               : kind < 85 ? 100000
                                               : kind < 95 ? 10000000
                                                           : 2147483648U));
        }
        text += spaces[random() % spaces.size()];
    }
    return text;
}

// Mostly single digits and single blanks, up to 32 numbers in a window of
// 64 bytes: more than a batch may have room left for.
std::string dense_input(std::mt19937& random, std::size_t tokens)
{
    std::string text;
    for (std::size_t i = 0; i < tokens; ++i) {
        text += std::to_string(random() % (random() % 8 == 0 ? 100 : 10));
        text += random() % 50 == 0 ? '\n' : ' ';
    }
    return text;
}

} // namespace

TEST(PerturbKernels, TokenizersAgree)
{
    const std::vector<perturb::KernelSet> sets = test_support::runnable_sets(perturb::kernel_sets());
    std::mt19937 random(3);
    for (int round = 0; round < 60; ++round) {
        const std::string input = round % 10 == 9 ? dense_input(random, 600) : some_input(random, 300);
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100},
                                        std::size_t{333}, std::size_t{1} << 16}) {
            const Transcript expected = read_all(input, block, nullptr, 1);
            ASSERT_EQ(expected.lines.size(), expected.values.size());
            for (const std::size_t want : {std::size_t{1}, std::size_t{5}, std::size_t{256}, std::size_t{4096}}) {
                for (const perturb::KernelSet& kernels : sets) {
                    const Transcript t = read_all(input, block, kernels.tokenize, want);
                    const std::string where = "round " + std::to_string(round) + ", block " + std::to_string(block) +
                                              ", batch " + std::to_string(want) + ", " + std::string(kernels.name);
                    ASSERT_EQ(t, expected) << where;
                    for (const auto& [n, line] : t.lines) {
                        ASSERT_EQ(line, expected.lines[n - 1].second) << where << ", after value " << n;
                    }
                }
            }
        }
    }
}

TEST(PerturbKernels, ValueRulesAgree)
{
    const std::vector<perturb::KernelSet> sets = test_support::runnable_sets(perturb::kernel_sets());
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> values{low,   low + 1, -32769, -32768, -32767,  -1000,    -3,    -2,    -1,
                                     0,     1,       2,      29,     30,      31,       99,    100,   500,
                                     999,   1000,    1001,   1111,   1112,    32766,    32767, 32768, 65535,
                                     65536, 163839,  163840, 327670, 1000000, high - 1, high};
    std::mt19937 random(4);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(static_cast<std::int32_t>(random() % 4000) - 500);
        values.push_back(static_cast<std::int32_t>(random()));
    }
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                    std::size_t{33}, values.size()}) {
        for (const std::uint32_t seed : {1U, 0xFFFFFFFFU, 1'766'000'000U}) {
            RandomSource one_rng;
            one_rng.seed(seed);
            std::vector<std::uint16_t> expected(count);
            for (std::size_t k = 0; k < count; ++k) {
                expected[k] = static_cast<std::uint16_t>(perturb::perturb_value(values[k], one_rng));
            }
            for (const perturb::KernelSet& kernels : sets) {
                RandomSource rng;
                rng.seed(seed);
                std::vector<std::uint16_t> results(count + 1, 0xBEEF);
                kernels.perturb_values(values.data(), results.data(), count, rng);
                EXPECT_EQ(results.back(), 0xBEEF) << kernels.name << ": nothing past the end";
                results.pop_back();
                EXPECT_EQ(results, expected) << kernels.name << ": " << count << " values, seed " << seed;
                EXPECT_EQ(rng.state(), one_rng.state()) << kernels.name;
            }
        }
    }
}

// The choice from the features a processor offers: SSE2 on every x86-64,
// AVX2 where BMI2 and POPCNT come with it; on every processor model of the
// list as it says.
TEST(PerturbKernels, ChoiceFollowsTheFeatures)
{
    const auto choose = [](testdata::Features offered) -> const perturb::KernelSet& {
        return testdata::last_wanted(perturb::kernel_sets(), offered);
    };
    // Elsewhere the models of tests/processor_models.hpp alone say what
    // each processor chooses.
#ifdef TESTDATA_X86_64
    using namespace testdata::feature;
    constexpr testdata::Features haswell = sse3 | ssse3 | sse41 | sse42 | popcnt | avx | avx2 | bmi1 | bmi2;
    const test_support::ChoiceCase cases[] = {
        {0, "sse2"},                      // no more than the baseline
        {haswell & ~bmi2, "sse2"},        // AVX2 set needs BMI2
        {haswell & ~bmi1, "sse2"},        // and BMI1
        {haswell & ~popcnt, "sse2"},      // and POPCNT
        {~testdata::Features{0}, "avx2"}, // everything
    };
    test_support::expect_choices(cases, choose);
#endif
    test_support::expect_model_choices("perturb", choose);
}

// Under an emulated processor model: what it finds, runs and chooses.
TEST(PerturbKernels, RunsAndChoosesAsItsModel)
{
    test_support::expect_this_model("perturb", perturb::kernel_sets(), perturb::chosen_kernels().name);
}
