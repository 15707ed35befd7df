// perturb's library: test file names, the value rule, and one test's copy
// from a stream, with its messages and write failures.
#include "copy/parted_copy.hpp"
#include "copy/perturbed_copy.hpp"
#include "file/temporary_file.hpp"
#include "kernels/perturb_kernels.hpp"
#include "rule/value_rule.hpp"
#include "series/series_run.hpp"

#include "child_process.hpp"
#include "model.hpp"
#include "test_support.hpp"
#include "text_parts.hpp"
#include "tool_runner.hpp"
#include "work_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testdata::RandomSource;
namespace perturb = testdata::perturb;

namespace {

// The seed alone fixes the sequence, so two runs given the same seed can be compared byte for
// byte, and a generator advanced by one run never leaks into the next.
RandomSource seeded(std::uint32_t seed)
{
    RandomSource rng;
    rng.seed(seed);
    return rng;
}

// What one copy gave: its result and the text that reached the stream. The text is kept whatever
// the outcome, so it may be a partial copy when the run did not end in ok.
struct StreamRun {
    perturb::Result result;
    std::string output;
};

// Whether a copy reads its values itself, or reads them ahead on the pool,
// which large tests do; every test of a copy runs both ways.
enum class Reading { direct, read_ahead };
// Both values are plain enumerators from 0 up, and one test below uses them as array indexes, so a
// new reading must also get room there.
constexpr std::array readings{Reading::direct, Reading::read_ahead};

// Used only to label failures. Anything but direct is called read ahead, so a third reading would
// need its own branch here.
const char* name_of(Reading reading)
{
    return reading == Reading::direct ? "direct" : "read ahead";
}

// `chunk` sets both block sizes, so that small ones put block ends inside
// tokens on input and inside values on output.
perturb::CopySettings settings(Reading reading, std::size_t chunk = std::size_t{1} << 16)
{
    perturb::CopySettings settings;
    settings.read = chunk;
    settings.write = chunk;
    settings.read_ahead_from = reading == Reading::read_ahead ? 0 : std::numeric_limits<std::int32_t>::max();
    return settings;
}

StreamRun run_on(const std::string& input, std::uint32_t seed, Reading reading,
                 std::size_t chunk = std::size_t{1} << 16)
{
    std::istringstream in(input);
    std::ostringstream out;
    RandomSource rng = seeded(seed);
    StreamRun run;
    run.result = perturb::perturb_stream(in, out, rng, perturb::chosen_kernels(), settings(reading, chunk));
    run.output = out.str();
    return run;
}

// The two ends of the 32-bit range, where taking a spread off or adding it would leave the type.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

} // namespace

// The number is padded to two digits and never cut: 9 gives 09, while 10 and 100 stand as they
// are.
TEST(TestFileName, PadsOnlyBelowTen)
{
    EXPECT_EQ(perturb::test_file_name(1), "input.01.txt");
    EXPECT_EQ(perturb::test_file_name(9), "input.09.txt");
    EXPECT_EQ(perturb::test_file_name(10), "input.10.txt");
    EXPECT_EQ(perturb::test_file_name(100), "input.100.txt");
}

// Runs the library and the model in step from the same seed, over values at the edges of the rule:
// negatives and zero, 29 to 31 where a tenth of the value first passes the smallest spread of 2,
// and 999 to 1001 around the upper limit.
TEST(PerturbValue, FollowsTheRuleForEveryKindOfValue)
{
    const std::vector<std::int32_t> values{int_min, -50, -1,  0,    1,    5,      29,        30,
                                           31,      500, 999, 1000, 1001, 10'000, 1'000'000, int_max};
    for (const std::int32_t x : values) {
        for (std::uint32_t seed = 0; seed < 2000; ++seed) {
            RandomSource rng = seeded(seed);
            model::Lcg reference{seed};
            const std::int32_t got = perturb::perturb_value(x, rng);
            // The range first, so that a value outside it is named as such
            // whatever the model gives.
            ASSERT_GE(got, 1) << "x " << x << " seed " << seed;
            ASSERT_LE(got, 1000) << "x " << x << " seed " << seed;
            ASSERT_EQ(got, model::perturb_value(x, reference)) << "x " << x << " seed " << seed;
            // Compares the next draw of both generators. Had the library drawn twice, or not at
            // all for a value whose result is fixed anyway, the two would now be at different
            // places in the sequence, and every later value of a real test would change.
            EXPECT_EQ(rng.next(), static_cast<std::uint32_t>(reference.next())) << "exactly one draw";
        }
    }
}

// The spread is a tenth of the value and so grows by one every ten values; a step of 7 therefore
// skips none. The divisor is twice the spread plus one: at 163840 the spread is 16384 and the
// divisor 32769, above the largest draw of 32767.
TEST(PerturbValue, EverySpreadMatchesTheModel)
{
    // Spreads from 2 up past the point where the divisor exceeds every draw.
    for (std::int32_t x = 20; x <= 170'000; x += 7) {
        for (const std::uint32_t seed : {3U, 77U, 40'000U}) {
            RandomSource rng = seeded(seed);
            model::Lcg reference{seed};
            // Several draws from one generator, so that a call that leaves the wrong state behind
            // shows in the value after it.
            for (int draw = 0; draw < 4; ++draw) {
                ASSERT_EQ(perturb::perturb_value(x, rng), model::perturb_value(x, reference)) << "x " << x;
            }
        }
    }
}

// The range is the value less and plus its spread, then held within 1 to 1000. So 500 has spread
// 50 and gives 450 to 550; 1 has the smallest spread, 2, and its -1 to 3 becomes 1 to 3; 1000
// gives 900 to 1100, cut to 1000. For the largest integer the upper end does not fit in 32 bits,
// yet the result must still be 1000.
TEST(PerturbValue, WorkedRanges)
{
    struct Case {
        std::int32_t x, low, high;
    };
    // Each range must be hit at both ends and never left.
    const std::vector<Case> cases{{500, 450, 550}, {5, 3, 7},
                                  {1, 1, 3},       {1000, 900, 1000},
                                  {-50, 1, 1},     {1'000'000, 1000, 1000},
                                  {int_min, 1, 1}, {int_max, 1000, 1000}};
    for (const auto& c : cases) {
        // Both start outside the allowed range on the far side, so the first value in it replaces
        // them both.
        std::int32_t seen_low = 1001;
        std::int32_t seen_high = 0;
        RandomSource rng = seeded(7);
        // Enough draws to meet both ends: the widest range here has 201 possible remainders, so
        // each comes up about 100 times. The seed is fixed, so the test passes or fails the same
        // way each time.
        for (int i = 0; i < 20'000; ++i) {
            const std::int32_t v = perturb::perturb_value(c.x, rng);
            seen_low = std::min(seen_low, v);
            seen_high = std::max(seen_high, v);
        }
        EXPECT_EQ(seen_low, c.low) << "x " << c.x;
        EXPECT_EQ(seen_high, c.high) << "x " << c.x;
    }
}

TEST(PerturbStream, SeedOneExample)
{
    for (const Reading reading : readings) {
        // Seed 1 draws 41, 18467, 6334 and 26500, one for each value in reading order. For 500:
        // 450 + 41 % 101 = 491. For 5: 3 + 18467 % 5 = 5. For 1: -1 + 6334 % 5 = 3. For 1000: 900
        // + 26500 % 201 = 1069, cut to 1000.
        const StreamRun run = run_on("2\n500 5\n1 1000\n", 1, reading);
        EXPECT_EQ(run.result.outcome, perturb::Outcome::ok) << name_of(reading);
        EXPECT_EQ(run.output, "2\n491 5\n3 1000\n") << name_of(reading);
    }
}

TEST(PerturbStream, ZeroOrNegativeCountGivesTwoEmptyRowsAndNoDraw)
{
    for (const std::string input : {"0\n", "-3 7 8 9", "0000"}) {
        for (const Reading reading : readings) {
            std::istringstream in(input);
            std::ostringstream out;
            RandomSource rng = seeded(1);
            EXPECT_EQ(perturb::perturb_stream(in, out, rng, perturb::chosen_kernels(), settings(reading)).outcome,
                      perturb::Outcome::ok);
            std::istringstream count(input);
            std::int32_t d = 0;
            count >> d;
            EXPECT_EQ(out.str(), std::to_string(d) + "\n\n\n");
            EXPECT_EQ(rng.next(), 41U) << "no draw was made";
        }
    }
}

// Layouts, signs, leading zeros, numbers run together and trailing matter,
// read in blocks of every small size, so that tokens straddle block ends.
TEST(PerturbStream, ReadsAnyLayoutInAnyBlockSize)
{
    std::vector<std::string> inputs{
        "3\n1 2 3\n4 5 6\n",
        "3 1 2 3\n4 5 6",
        "3\r\n1 2 3\r\n4 5 6\r\n",
        "\t 3\v\f1\n\n2 3 4\n5 6 trailing words are never read",
        "+3 -1 +0002 0000000000000000000000000000000000000000000017 1-2 -0",
        "2 -2147483648 2147483647 +2147483647 -0000000000002147483648",
        "4 1000 999 30 29 1000000 31 100 7",
        "4 1234567 12345678 -1234567 -12345678 9999999 -99999999 +7654321 0",
        "003\n500 500 500\n1 1 1",
        "1 5 6",
    };
    for (const auto& input : inputs) {
        model::Lcg reference{99};
        const std::string expected = model::perturb_file(input, reference);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8},
                                        std::size_t{17}, std::size_t{1} << 16}) {
            for (const Reading reading : readings) {
                const StreamRun run = run_on(input, 99, reading, chunk);
                EXPECT_EQ(run.result.outcome, perturb::Outcome::ok)
                    << input << " chunk " << chunk << " " << name_of(reading);
                EXPECT_EQ(run.output, expected) << input << " chunk " << chunk << " " << name_of(reading);
            }
        }
    }
}

TEST(PerturbStream, LargeInputMatchesTheModel)
{
    // A count of 50,000 means 100,000 values, as a test has two rows.
    std::string input = "50000\n";
    RandomSource values = seeded(5);
    for (int i = 0; i < 100'000; ++i) {
        // The values run from -1000 to 31767, so both limits of the rule are met often.
        input += std::to_string(static_cast<int>(values.next()) - 1000);
        // Lines break after every 17th value, not at the row's end: rows are told apart by
        // counting values, and the copy must lay them out anew.
        input += i % 17 == 0 ? "\n" : " ";
    }
    model::Lcg reference{3};
    const std::string expected = model::perturb_file(input, reference);
    for (const std::size_t chunk : {std::size_t{4093}, std::size_t{1} << 16}) {
        for (const Reading reading : readings) {
            const StreamRun run = run_on(input, 3, reading, chunk);
            EXPECT_EQ(run.result.outcome, perturb::Outcome::ok) << name_of(reading);
            EXPECT_EQ(run.output, expected) << name_of(reading);
        }
    }
}

namespace {

// Inputs that are not a count and two rows of numbers, with the line and
// message that each is refused with.
struct FaultCase {
    std::string input;
    std::uint64_t line;
    std::string message;
};

const std::vector<FaultCase>& fault_cases()
{
    static const std::vector<FaultCase> cases{
        {"", 1, "expected the count, found end of file"},
        {"\n\n", 2, "expected the count, found end of file"},
        {"abc 1 2", 1, "expected the count, found \"abc\""},
        {"\n-", 2, "expected the count, found \"-\""},
        {"99999999999 1", 1, "the count \"99999999999\" is outside the 32-bit range"},
        {"5\n1 2 3\n", 2, "expected 5 values in row 1, found 3"},
        {"5\n1 2 3", 2, "expected 5 values in row 1, found 3"},
        {"2\n1 2\n3\n\n", 4, "expected 2 values in row 2, found 1"},
        {"2\n1 x\n", 2, "expected a number as value 2 of 2 in row 1, found \"x\""},
        {"2\n1 +-3\n", 2, "expected a number as value 2 of 2 in row 1, found \"+-3\""},
        {"1\n12abc", 2,
         "expected a number as value 1 of 1 in row 2, found \"abc\" (a number ends at the first character that is not "
         "a digit)"},
        {"2\n1 2\n\n3 2147483648\n", 4, "value 2 of 2 in row 2, \"2147483648\", is outside the 32-bit range"},
        {"1 -2147483649", 1, "value 1 of 1 in row 1, \"-2147483649\", is outside the 32-bit range"},
        {"1\n\x01\x1b[31m\"\\", 2, "expected a number as value 1 of 1 in row 1, found \"\\x01\\x1b[31m\\x22\\x5c\""},
        {std::string("1 ").append(40, 'z'), 1,
         "expected a number as value 1 of 1 in row 1, found \"" + std::string(24, 'z') + "...\""},
        {std::string("1 ").append(40, '9'), 1,
         "value 1 of 1 in row 1, \"" + std::string(24, '9') + "...\", is outside the 32-bit range"},
        {"1\n1.5\n", 2,
         "expected a number as value 1 of 1 in row 2, found \".5\" (a number ends at the first character that is not "
         "a digit)"},
        {"\xEF\xBB\xBF"
         "2\n1 2\n3 4\n",
         1,
         "expected the count, found a UTF-8 byte order mark; save the file as plain ASCII or as UTF-8 without a byte "
         "order mark"},
        {std::string("\xFF\xFE"
                     "2\0\n\0",
                     6),
         1,
         "expected the count, found UTF-16 text; save the file as plain ASCII or as UTF-8 without a byte order mark"},
        {std::string("\xFE\xFF\0"
                     "2",
                     4),
         1,
         "expected the count, found UTF-16 text; save the file as plain ASCII or as UTF-8 without a byte order mark"},
        {" \xEF\xBB\xBF"
         "2",
         1, "expected the count, found \"\\xef\\xbb\\xbf2\""},
    };
    return cases;
}

} // namespace

TEST(PerturbStream, ReportsTheLineAndWhatWasWrong)
{
    for (const auto& c : fault_cases()) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
            for (const Reading reading : readings) {
                const StreamRun run = run_on(c.input, 1, reading, chunk);
                const std::string where = c.input + " chunk " + std::to_string(chunk) + " " + name_of(reading);
                EXPECT_EQ(run.result.outcome, perturb::Outcome::bad_input) << where;
                EXPECT_EQ(run.result.line, c.line) << where;
                EXPECT_EQ(run.result.message, c.message) << where;
            }
        }
    }
}

namespace {

using test_support::BrokenBuffer;
using test_support::FullBuffer;

} // namespace

TEST(PerturbStream, WriteFailureStopsAtOnce)
{
    std::string input = "1000000\n";
    for (int i = 0; i < 2'000'000; ++i) {
        input += "500 ";
    }
    for (const Reading reading : readings) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{100'000}}) {
            std::istringstream in(input);
            FullBuffer full(room);
            std::ostream out(&full);
            RandomSource rng = seeded(1);
            EXPECT_EQ(perturb::perturb_stream(in, out, rng, perturb::chosen_kernels(), settings(reading)).outcome,
                      perturb::Outcome::write_error)
                << room << " " << name_of(reading);
            // A failed block is noticed when it is written, not at the end,
            // and reading ahead stops with it; the buffer's position is read
            // directly, as tellg() gives -1 once the stream has reached its
            // end.
            const auto consumed = static_cast<std::streamoff>(in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
            EXPECT_GE(consumed, 0) << room << " " << name_of(reading);
            EXPECT_LT(consumed, static_cast<std::streamoff>(input.size() / 2)) << room << " " << name_of(reading);
        }
        // A stream that fails only on its final flush is caught too.
        std::istringstream in("1 5 5");
        FullBuffer full(3);
        std::ostream out(&full);
        RandomSource rng = seeded(1);
        EXPECT_EQ(perturb::perturb_stream(in, out, rng, perturb::chosen_kernels(), settings(reading)).outcome,
                  perturb::Outcome::write_error)
            << name_of(reading);
    }
}

// A stream whose exceptions are turned on throws instead: that reaches the
// caller, from the reading ahead too.
TEST(PerturbStream, ReadFailureIsNotMistakenForTheEnd)
{
    for (const bool throws : {false, true}) {
        for (const Reading reading : readings) {
            BrokenBuffer broken("3\n1 2");
            std::istream in(&broken);
            in.exceptions(throws ? std::ios::badbit : std::ios::goodbit);
            std::ostringstream out;
            RandomSource rng = seeded(1);
            const auto copy = [&] {
                return perturb::perturb_stream(in, out, rng, perturb::chosen_kernels(), settings(reading, 4)).outcome;
            };
            if (throws) {
                EXPECT_THROW(copy(), std::runtime_error) << name_of(reading);
            } else {
                EXPECT_EQ(copy(), perturb::Outcome::read_error) << name_of(reading);
            }
        }
    }
}

// The exception comes where the direct read meets it: after every value
// before the fault was perturbed and written, also where the reading ahead
// met it slots ahead; and a write that failed before it is what the copy
// gives.
TEST(PerturbStream, ReadExceptionComesAfterTheValuesBeforeIt)
{
    std::string good = "100000\n";
    for (int i = 0; i < 40'000; ++i) {
        good += "500 ";
    }
    std::string written[2];
    for (const Reading reading : readings) {
        BrokenBuffer broken(good);
        std::istream in(&broken);
        in.exceptions(std::ios::badbit);
        std::ostringstream out;
        RandomSource rng = seeded(1);
        EXPECT_THROW(perturb::perturb_stream(in, out, rng, perturb::chosen_kernels(), settings(reading, 4096)),
                     std::runtime_error)
            << name_of(reading);
        written[static_cast<std::size_t>(reading)] = out.str();

        BrokenBuffer broken_too(good);
        std::istream in_too(&broken_too);
        in_too.exceptions(std::ios::badbit);
        FullBuffer full(100);
        std::ostream full_out(&full);
        EXPECT_EQ(
            perturb::perturb_stream(in_too, full_out, rng, perturb::chosen_kernels(), settings(reading, 4096)).outcome,
            perturb::Outcome::write_error)
            << name_of(reading);
    }
    EXPECT_GT(written[0].size(), 100'000U);
    EXPECT_EQ(written[0].size(), written[1].size());
    EXPECT_TRUE(written[0] == written[1]) << "the copies differ";
}

#ifndef _WIN32
// A file of another run at the name a copy tries is never removed: not
// when creating the copy's file there fails, which sends the copy on to the
// next name, nor by a signal that comes while it fails.
TEST(TemporaryFile, NameCollisionNeverRemovesTheOtherFile)
{
    const tool_runner::TempDir dir;
    const std::filesystem::path other = dir / ".input.01.txt.1.tmp";
    tool_runner::write_file(other, "another run's copy\n");
    errno = 0;
    const perturb::TemporaryFile failed = perturb::create_temporary_file(other);
    EXPECT_EQ(failed.descriptor, -1);
    EXPECT_EQ(failed.slot, -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(tool_runner::read_file(other), "another run's copy\n");
    // Mostly inside the creation's system call when the signal comes,
    // which is where a flag set too early would have the handler remove
    // the file.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // SIGTERM at its default even where the suite started with it
            // ignored, and a bound in any case.
            test_support::default_signals({SIGTERM});
            for (int tries = 0; tries < 1'000'000; ++tries) {
                perturb::create_temporary_file(other);
            }
            _exit(0);
        }
        usleep(static_cast<useconds_t>(2000 + 300 * attempt));
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_TRUE(test_support::wait_for(child, status)) << "the child did not end after SIGTERM";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        ASSERT_EQ(tool_runner::read_file(other), "another run's copy\n") << "attempt " << attempt;
    }
}
#endif

namespace {

// Two of the pool's threads as helpers, as the series lends them.
class PoolHelpers final : public perturb::PartHelpers {
public:
    void offer(const std::shared_ptr<testdata::SharedWork>& work, unsigned count) override
    {
        testdata::post_work(work, count, testdata::Turn::first);
    }
    void withdraw(const testdata::SharedWork& work) noexcept override { testdata::withdraw_work(work); }
    [[nodiscard]] unsigned helpers() const noexcept override { return testdata::pool_threads(2); }
};

// With how far the parts read, and whether they left the copy to reading
// in order.
struct PartsRun : StreamRun {
    std::uint64_t furthest = 0;
    bool in_order = false;
};

// The copy of the test on `in` to `out` from `seed`; in parts of `plan`
// read from `source`, where it is given, which `rewind` empties for
// reading in order.
perturb::Result copy_test(std::istream& in, std::ostream& out, std::uint32_t seed, TextParts* source = nullptr,
                          perturb::PartPlan plan = {}, perturb::PartHelpers* helpers = nullptr,
                          StringRewind* rewind = nullptr)
{
    perturb::TestCopy copy(in, perturb::chosen_kernels());
    if (source != nullptr) {
        copy.allow_parts(*source, plan, *rewind);
        copy.lend_helpers(helpers);
    }
    RandomSource rng = seeded(seed);
    return copy.write(out, rng);
}

PartsRun run_in_parts(const std::string& input, std::uint32_t seed, perturb::PartPlan plan,
                      perturb::PartHelpers* helpers)
{
    std::istringstream in(input);
    TextParts source(input);
    std::ostringstream out;
    StringRewind rewind(out);
    PartsRun run;
    run.result = copy_test(in, out, seed, &source, plan, helpers, &rewind);
    run.output = out.str();
    run.furthest = source.furthest();
    run.in_order = rewind.rewinds() != 0;
    return run;
}

} // namespace

// A test read in parts, however small, gives what reading it in order
// gives: the same copy, or the same fault at the same line, with tokens
// split at every place across part edges, the last value at a part's end,
// and text after the rows that is never read; and so does every faulty
// input of the table above.
TEST(PerturbParts, GiveWhatReadingInOrderGives)
{
    std::vector<std::string> inputs{
        "3\n1 2 3\n4 5 6\n",
        "3 1 2 3 4 5 6",
        "3\r\n1 2 3\r\n4 5 6\r\n",
        "2\n\n  500   5\n\n1\t1000   \n\n\n",
        "2 -7 +8 0 2147483647 junk after the rows",
        "2 1 2 3 4 -2147483648",
        "1x 2",
        "2\n1 2\n3",
        "3\n1 x 3\n4 5 6\n",
        "3 1 2 3 4 5 -",
        "3 1 2 3 4 5 +",
        "3 1 2 3 4 5 0000000000000000000000000000000000000000006",
        "1 " + std::string(40, 'z') + " 1",
        [] {
            std::string text = "700\n";
            for (int i = 0; i < 1400; ++i) {
                text += std::to_string(i * 37 % 2100 - 100) + (i == 699 ? "\n" : " ");
            }
            return text;
        }(),
    };
    for (const FaultCase& c : fault_cases()) {
        inputs.push_back(c.input);
    }
    PoolHelpers helpers;
    for (const std::string& input : inputs) {
        const StreamRun expected = run_on(input, 7, Reading::direct);
        for (const std::size_t part_bytes : {1, 2, 3, 5, 8, 64, 4096}) {
            for (const std::size_t window : {1, 3}) {
                for (perturb::PartHelpers* const with :
                     {static_cast<perturb::PartHelpers*>(nullptr), static_cast<perturb::PartHelpers*>(&helpers)}) {
                    const PartsRun run = run_in_parts(input, 7, {part_bytes, window}, with);
                    const std::string where = input.substr(0, 60) + " part " + std::to_string(part_bytes) + " window " +
                                              std::to_string(window) + (with != nullptr ? " with helpers" : " alone");
                    EXPECT_EQ(run.result.outcome, expected.result.outcome) << where;
                    EXPECT_EQ(run.result.line, expected.result.line) << where;
                    EXPECT_EQ(run.result.message, expected.result.message) << where;
                    if (expected.result.outcome == perturb::Outcome::ok) {
                        EXPECT_EQ(run.output, expected.output) << where;
                    }
                }
            }
        }
    }
}

// On the helpers, with tiny parts, a read that fails inside a part or a
// write that fails while the helpers are inside the copy ends the copy as
// reading in order ends it: the parts leave a failed read to reading in
// order, which meets the same broken disk, and a failed write stops them.
TEST(PerturbParts, ReadOrWriteFailureEndsTheCopyAsReadingInOrder)
{
    std::string rows = "3000\n";
    for (int i = 0; i < 6000; ++i) {
        rows += std::to_string(i % 1900 + 1) + (i == 2999 ? "\n" : " ");
    }
    PoolHelpers helpers;
    const perturb::PartPlan tiny{64, 8};
    for (const std::size_t fail_from : {rows.size() / 3, rows.size() - 5, rows.size() + 1}) {
        const std::string where = "read fails from " + std::to_string(fail_from) + " of " + std::to_string(rows.size());
        const auto copy = [&](bool in_parts) {
            BrokenBuffer broken(rows.substr(0, std::min(fail_from, rows.size())));
            std::istream in(&broken);
            TextParts source(rows, fail_from);
            std::ostringstream out;
            StringRewind rewind(out);
            StreamRun run;
            run.result = copy_test(in, out, 5, in_parts ? &source : nullptr, tiny, &helpers, &rewind);
            run.output = out.str();
            return run;
        };
        const StreamRun expected = copy(false);
        const StreamRun run = copy(true);
        EXPECT_EQ(run.result.outcome, expected.result.outcome) << where;
        EXPECT_EQ(run.output, expected.output) << where;
        if (fail_from < rows.size()) {
            EXPECT_EQ(expected.result.outcome, perturb::Outcome::read_error) << where;
        }
    }
    for (const std::size_t room : {std::size_t{3}, rows.size() / 2, rows.size() * 3 / 4}) {
        const auto copy = [&](bool in_parts) {
            std::istringstream in(rows);
            TextParts source(rows);
            FullBuffer full(room);
            std::ostream out(&full);
            std::ostringstream unused;
            StringRewind rewind(unused);
            return copy_test(in, out, 5, in_parts ? &source : nullptr, tiny, &helpers, &rewind).outcome;
        };
        EXPECT_EQ(copy(false), perturb::Outcome::write_error) << "room " << room;
        EXPECT_EQ(copy(true), perturb::Outcome::write_error) << "room " << room;
    }
}

// The parts read no further than the part that holds the rows' last value,
// whatever follows them: text with no white space for a long stretch, or
// many short tokens. A token too long for a part's share is read in order,
// where the rows need it, as are faults, which reading in order places.
TEST(PerturbParts, ReadNothingPastTheRowsAndLeaveLongTokensToReadingInOrder)
{
    std::string rows = "4000\n";
    for (int i = 0; i < 8000; ++i) {
        rows += std::to_string(i % 1000 + 1) + (i == 3999 ? "\n" : " ");
    }
    const std::string long_token(std::size_t{1} << 20, '7');
    const std::string long_zeros = std::string(std::size_t{1} << 20, '0') + "5";
    struct Case {
        std::string what;
        std::string input;
        std::uint64_t reads_at_most; // bytes of it; 0 for any
        bool in_order;
    };
    // A part reads a little past its nominal bytes, and at most a window's
    // share (8 KiB) beyond them looking for the end of its last token.
    const std::uint64_t share = std::uint64_t{1} << 13;
    const std::vector<Case> cases{
        {"rows, then a long token", rows + long_token, rows.size() + 4096 + share, false},
        {"rows, then many tokens",
         rows +
             [] {
                 std::string junk;
                 for (int i = 0; i < 200'000; ++i) {
                     junk += "x ";
                 }
                 return junk;
             }(),
         rows.size() + 4096 + share, false},
        {"a first value of a megabyte of zeros", "2\n" + long_zeros + " 3\n4 5\n", 0, true},
        {"a long token as the last value", "2\n1 2\n3 " + long_token + "\n", 0, true},
        {"a fault in a later part", rows.substr(0, rows.size() - 9) + " 5x 6 7 8\n", 0, true},
    };
    PoolHelpers helpers;
    for (const Case& c : cases) {
        const StreamRun expected = run_on(c.input, 7, Reading::direct);
        for (perturb::PartHelpers* const with :
             {static_cast<perturb::PartHelpers*>(nullptr), static_cast<perturb::PartHelpers*>(&helpers)}) {
            const PartsRun run = run_in_parts(c.input, 7, {4096, 4}, with);
            const std::string where = c.what + (with != nullptr ? ", with helpers" : ", alone");
            EXPECT_EQ(run.result.outcome, expected.result.outcome) << where;
            EXPECT_EQ(run.result.message, expected.result.message) << where;
            EXPECT_EQ(run.result.line, expected.result.line) << where;
            EXPECT_EQ(run.output, expected.output) << where;
            EXPECT_EQ(run.in_order, c.in_order) << where;
            if (c.reads_at_most != 0) {
                EXPECT_LE(run.furthest, c.reads_at_most) << where;
            }
        }
    }
}
