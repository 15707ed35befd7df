// generate run as a program: usage, refused counts, the clock seed, the
// program name, and a failed write.
#include "model.hpp"
#include "test_support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tool_runner;

namespace {

const fs::path generate_exe = GENERATE_EXE;

Outcome run_generate(const std::vector<std::string>& args, const Options& options = {})
{
    return run(generate_exe, args, options);
}

} // namespace

TEST(GenerateTool, UsageWithoutExactlyTwoArguments)
{
    const std::string usage = native("Usage: \n  " + generate_exe.filename().string() + " B G\n    (N = B + G)\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"3"}, {"1", "2", "3"}, {"", "", "", ""}}) {
        const Outcome outcome = run_generate(args);
        EXPECT_EQ(outcome.status, 1) << args.size() << " arguments";
        EXPECT_EQ(outcome.out, usage) << args.size() << " arguments";
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(GenerateTool, RefusedCountsPrintNothingOnStandardOutput)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"5x", "3"}, "generate: invalid count B: '5x' is not a whole decimal number\n"},
        {{"ten", "4"}, "generate: invalid count B: 'ten' is not a whole decimal number\n"},
        {{"", "1"}, "generate: invalid count B: '' is not a whole decimal number\n"},
        {{"1", "3000000000"}, "generate: invalid count G: '3000000000' is outside -2147483648 to 2147483647\n"},
        {{"5", "-2"}, "generate: G must not be negative when B is positive (B = 5, G = -2)\n"},
        {{"-1", "-1"}, "generate: N = B + G = -2 is negative (B = -1, G = -1)\n"},
        {{"2147483647", "2147483647"},
         "generate: N = B + G = 4294967294 is outside -2147483648 to 2147483647 (B = 2147483647, G = 2147483647)\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run_generate(c.args);
        EXPECT_EQ(outcome.status, 1) << c.args[0] << ' ' << c.args[1];
        EXPECT_EQ(outcome.out, "") << c.args[0] << ' ' << c.args[1];
        EXPECT_EQ(outcome.err, native(c.error));
    }
}

TEST(GenerateTool, ListingIsThatOfTheClockSeed)
{
    struct Case {
        std::vector<std::string> args;
        std::int32_t b, g;
    };
    const std::vector<Case> cases{
        {{"3", "7"}, 3, 7}, {{"-2", "5"}, 0, 3}, {{" +40", "0200"}, 40, 200}, {{"0", "0"}, 0, 0}};
    for (const auto& c : cases) {
        const Outcome outcome = run_generate(c.args);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        const bool matched =
            test_support::some_clock_seed(outcome.clock_before, outcome.clock_after, [&](std::uint32_t seed) {
                return outcome.out == native(model::generate_listing(c.b, c.g, seed));
            });
        EXPECT_TRUE(matched) << c.args[0] << ' ' << c.args[1] << ":\n" << outcome.out;
    }
}

TEST(GenerateTool, BaseNameCutsAtEitherSeparator)
{
    const std::string path = program_path(generate_exe);
#ifdef _WIN32
    // Started as Z:/tools/generate.exe, as Git Bash passes it.
    std::string mixed = path;
    std::replace(mixed.begin(), mixed.end(), '\\', '/');
#else
    const std::string mixed = generate_exe.parent_path().string() + "/./" + generate_exe.filename().string();
#endif
    const std::string expected_base = generate_exe.filename().string();
    Options options;
    options.program_path = mixed;
    const Outcome outcome = run_generate({}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, native("Usage: \n  " + expected_base + " B G\n    (N = B + G)\n"));
}

TEST(GenerateTool, FailedWriteIsReported)
{
    Options options;
    options.stdout_redirect = full_device();
    if (options.stdout_redirect.empty()) {
        GTEST_SKIP() << "needs a device that is always full: /dev/full, which Windows has only under Wine";
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"0", "100000000"}, {"1", "1"}, {}}) {
        const Outcome outcome = run_generate(args, options);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, native("generate: write error: No space left on device\n"));
    }
}
