// generate run as a program: usage, refused counts, the clock seed, the
// program name, a failed write, and a large listing on any number of
// processors.
#include "command/generate.hpp"
#include "kernels/generate_kernels.hpp"
#include "model.hpp"
#include "test_support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

using namespace tool_runner;

namespace {

const fs::path generate_exe = GENERATE_EXE;

// Starts the program under test. With `options` left out, nothing is put in front of the command
// and its standard output is captured.
Outcome run_generate(const std::vector<std::string>& args, const Options& options = {})
{
    return run(generate_exe, args, options);
}

} // namespace

TEST(GenerateTool, UsageWithoutExactlyTwoArguments)
{
    const std::string usage = native("Usage: \n  " + generate_exe.filename().string() + " B G\n    (N = B + G)\n");
    // The list of four empty strings shows that arguments are counted even when empty: it must get
    // the usage text, not a complaint about a count.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"3"}, {"1", "2", "3"}, {"", "", "", ""}}) {
        const Outcome outcome = run_generate(args);
        // The message gives the number of arguments, as args[0] does not exist for the empty list.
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
    // Each row breaks one rule. 5 and -2 add up to 3, a valid N, so only the rule on signs refuses
    // them; -1 and -1 pass that rule, as B is not positive, and fail on N = -2. In the last row
    // both counts fit 32 bits but their sum, 4294967294, does not.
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

// The program takes its seed from the clock, so the test cannot know it beforehand. The output is
// compared with the model's listing for seeds from the clock readings taken around the run, and
// one match is enough.
TEST(GenerateTool, ListingIsThatOfTheClockSeed)
{
    struct Case {
        std::vector<std::string> args;
        std::int32_t b, g;
    };
    // `b` and `g` are the lines of each kind to expect, not the arguments as numbers. For -2 and
    // 5, N is 3 and a negative B chooses nothing, which leaves 0 and 3. " +40" has a leading space
    // and a sign, and "0200" must be read as decimal 200, not as octal.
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
    // The same file under a longer spelling: the extra "/./" must not show in the usage text.
    const std::string mixed = generate_exe.parent_path().string() + "/./" + generate_exe.filename().string();
#endif
    const std::string expected_base = generate_exe.filename().string();
    Options options;
    options.program_path = mixed;
    // Without arguments the program prints its usage, the text that holds its base name.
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
    // A listing of 100,000,000 lines, one of two lines, and the usage text: the error must be
    // reported however little was to be written.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"0", "100000000"}, {"1", "1"}, {}}) {
        const Outcome outcome = run_generate(args, options);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, native("generate: write error: No space left on device\n"));
    }
}

#if !defined(_WIN32) && !defined(TESTDATA_SANITIZED)
// Memory that runs out, from too little to start up to enough, before the
// listing (a small one) or during it (one made on threads): never an abort.
TEST(GenerateTool, MemoryExhaustionIsAnError)
{
    if (tools_emulated()) {
        GTEST_SKIP() << "the limit would hold the emulator too";
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"2", "3"}, {"1000000", "1000000"}}) {
        int exhausted = 0;
        for (const int kib : test_support::memory_limits()) {
            Options options;
            // The shell sets the limit, in KiB, on itself and so on the program it starts; the
            // test process keeps its own memory.
            options.shell_prefix = "ulimit -v " + std::to_string(kib) + "; ";
            options.stdout_redirect = "/dev/null";
            const Outcome outcome = run_generate(args, options);
            const test_support::LimitedRun end = test_support::limited_run(outcome.status, "", outcome.err, "generate");
            EXPECT_NE(end, test_support::LimitedRun::other) << args[0] << ' ' << args[1] << " at " << kib
                                                            << " KiB: status " << outcome.status << ", " << outcome.err;
            exhausted += end == test_support::LimitedRun::exhausted ? 1 : 0;
        }
        // Without this check the test could pass on limits that were all either too small to start
        // the program or large enough for it to finish.
        EXPECT_GT(exhausted, 0) << args[0] << ' ' << args[1] << ": no limit ran out of memory once it had started";
    }
}
#endif

// A listing large enough to be made on threads, where the processors allow:
// the one-thread listing of its clock seed, on all of them, and on Linux
// on 1, 2 and 4 of them (as many as this process has) and where no thread
// can be started.
TEST(GenerateTool, LargeListingIsTheSameOnAnyNumberOfProcessors)
{
    const std::int32_t b = 600'000;
    const std::int32_t g = 400'000;
    // Reference listings by seed, so that runs and comparisons that meet the same seed again do
    // not build a million lines anew.
    std::map<std::uint32_t, std::string> listings;
    const auto listing_for = [&](std::uint32_t seed) -> const std::string& {
        // try_emplace puts in an empty string for a new seed, which is then filled below. The
        // reference returned stays valid as more seeds are added, since a std::map does not move
        // its elements.
        auto [at, added] = listings.try_emplace(seed);
        if (added) {
            testdata::RandomSource rng;
            rng.seed(seed);
            std::ostringstream out;
            // EXPECT, not ASSERT: a failing ASSERT returns without a value, which this lambda
            // cannot do.
            EXPECT_FALSE(
                testdata::generate::write_listing({b, g}, rng, out, testdata::generate::plain_kernel_set()).failed);
            at->second = native(out.str());
        }
        return at->second;
    };
    // The empty prefix is the run on all processors that this process may use.
    std::vector<std::string> prefixes{""};
#ifdef __linux__
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> cpus;
    // The numbers allowed need not start at 0. With 4 to 7 allowed, a count of 2 gives "taskset -c
    // 4,5 "; naming 0 and 1 there would make taskset fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            cpus.push_back(cpu);
        }
    }
    for (const std::size_t count : {1U, 2U, 4U}) {
        if (count > cpus.size()) {
            // Printed by hand because GTEST_SKIP would leave the whole test, with the prefixes
            // gathered so far never run.
            std::cout << "[ SKIPPED  ] " << count << " processors: this process has " << cpus.size() << "\n";
            continue;
        }
        std::string list;
        for (std::size_t k = 0; k < count; ++k) {
            list += (k == 0 ? "" : ",") + std::to_string(cpus[k]);
        }
        prefixes.push_back("taskset -c " + list + " ");
    }
#if defined(__x86_64__) && !defined(TESTDATA_SANITIZED)
    // With address space for the one-thread listing and none for a
    // thread's stack (8 MB), no thread starts.
    if (!tools_emulated()) {
        // Of these 10000 KiB, a stack of 8192 KiB would leave 1808 KiB for everything else in the
        // process.
        prefixes.emplace_back("ulimit -v 10000; ");
    }
#endif
#endif
    for (const std::string& prefix : prefixes) {
        Options options;
        options.shell_prefix = prefix;
        const Outcome outcome = run_generate({std::to_string(b), std::to_string(g)}, options);
        EXPECT_EQ(outcome.status, 0) << prefix;
        EXPECT_EQ(outcome.err, "") << prefix;
        const bool matched =
            test_support::some_clock_seed(outcome.clock_before, outcome.clock_after,
                                          [&](std::uint32_t seed) { return outcome.out == listing_for(seed); });
        // Only the size is printed on a mismatch, as the output has a million lines.
        EXPECT_TRUE(matched) << "started with \"" << prefix << "\": " << outcome.out.size() << " bytes";
    }
}
