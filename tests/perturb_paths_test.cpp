// Each fast path of perturb against its plain form on the same inputs: the
// tokenizer's SSE2 windows (built for any x86-64 and for BMI2) and its
// byte-by-byte quick path, each followed by the general path where it
// stops, and the value rule in SSE2 lanes.
#include "number_reader.hpp"
#include "value_rule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace perturb = testdata::perturb;
using testdata::RandomSource;

namespace {

// Everything a reader tells about its input, read to the first failure.
struct Transcript {
    std::vector<std::int32_t> values;
    perturb::Token::Kind kind = perturb::Token::number;
    std::uint64_t line = 0;
    std::uint64_t end_line = 0;
    std::string found;
    bool follows_number = false;

    // The line after the n-th value, for the values after which it was
    // asked: every value on the next() path, the end of each batch else.
    std::vector<std::pair<std::size_t, std::uint64_t>> lines;

    bool operator==(const Transcript& other) const
    {
        return values == other.values && kind == other.kind && line == other.line && end_line == other.end_line &&
               found == other.found && follows_number == other.follows_number;
    }
};

// For a failure message: the reading's end, and where two readings part.
void PrintTo(const Transcript& t, std::ostream* out)
{
    *out << t.values.size() << " values, then kind " << t.kind << " at line " << t.line << " (end line " << t.end_line
         << "), found \"" << t.found << "\"" << (t.follows_number ? " after a number" : "");
    for (std::size_t i = 0; i < t.values.size() && i < 3; ++i) {
        *out << (i == 0 ? "; starts " : " ") << t.values[i];
    }
}

enum class Path { next_only, plain, sse2, sse2_bmi2 };

Transcript read_all(const std::string& input, std::size_t block, Path path, std::size_t want)
{
    std::istringstream in(input);
    perturb::NumberReader reader(in, block);
    Transcript t;
    std::vector<std::int32_t> batch(want);
    for (;;) {
        std::size_t got = 0;
        if (path == Path::plain) {
            got = reader.next_many_plain(batch.data(), want);
        }
#ifdef TESTDATA_HAVE_SSE2
        if (path == Path::sse2) {
            got = reader.next_many_sse2(batch.data(), want);
        }
#ifdef TESTDATA_HAVE_BMI2
        if (path == Path::sse2_bmi2) {
            got = reader.next_many_sse2_bmi2(batch.data(), want);
        }
#endif
#endif
        EXPECT_LE(got, want);
        got = std::min(got, want);
        t.values.insert(t.values.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(got));
        if (got != 0) {
            t.lines.emplace_back(t.values.size(), reader.line());
        }
        if (got == want) {
            continue;
        }
        std::int32_t value = 0;
        if (!reader.next(value)) {
            t.kind = reader.kind();
            t.line = reader.line();
            t.end_line = reader.end_line();
            t.found = reader.found();
            t.follows_number = reader.follows_number();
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

TEST(PerturbPaths, TokenizersAgree)
{
    std::mt19937 random(3);
    for (int round = 0; round < 60; ++round) {
        const std::string input = round % 10 == 9 ? dense_input(random, 600) : some_input(random, 300);
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100},
                                        std::size_t{333}, std::size_t{1} << 16}) {
            const Transcript expected = read_all(input, block, Path::next_only, 1);
            ASSERT_EQ(expected.lines.size(), expected.values.size());
            for (const std::size_t want : {std::size_t{1}, std::size_t{5}, std::size_t{256}}) {
                for (const Path path : {Path::plain, Path::sse2, Path::sse2_bmi2}) {
#ifndef TESTDATA_HAVE_SSE2
                    if (path != Path::plain) {
                        continue;
                    }
#endif
                    if (path == Path::sse2_bmi2 && !testdata::bmi2()) {
                        continue;
                    }
                    const Transcript t = read_all(input, block, path, want);
                    const std::string where = "round " + std::to_string(round) + ", block " + std::to_string(block) +
                                              ", batch " + std::to_string(want) +
                                              (path == Path::plain  ? ", plain"
                                               : path == Path::sse2 ? ", SSE2"
                                                                    : ", SSE2 and BMI2");
                    ASSERT_EQ(t, expected) << where;
                    for (const auto& [n, line] : t.lines) {
                        ASSERT_EQ(line, expected.lines[n - 1].second) << where << ", after value " << n;
                    }
                }
            }
        }
    }
}

TEST(PerturbPaths, ValueRulesAgree)
{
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
            RandomSource plain_rng;
            plain_rng.seed(seed);
            std::vector<std::uint16_t> plain(count);
            perturb::perturb_values_plain(values.data(), plain.data(), count, plain_rng);
            RandomSource one_rng;
            one_rng.seed(seed);
            for (std::size_t k = 0; k < count; ++k) {
                ASSERT_EQ(plain[k], perturb::perturb_value(values[k], one_rng));
            }
#ifdef TESTDATA_HAVE_SSE2
            RandomSource sse2_rng;
            sse2_rng.seed(seed);
            std::vector<std::uint16_t> sse2(count + 1, 0xBEEF);
            perturb::perturb_values_sse2(values.data(), sse2.data(), count, sse2_rng);
            EXPECT_EQ(sse2.back(), 0xBEEF) << "nothing past the end";
            sse2.pop_back();
            EXPECT_EQ(sse2, plain) << count << " values, seed " << seed;
            EXPECT_EQ(sse2_rng.state(), plain_rng.state());
#endif
        }
    }
}
