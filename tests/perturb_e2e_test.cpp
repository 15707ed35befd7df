#include "model.hpp"
#include "test_support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tool_runner;

namespace {

const fs::path perturb_exe = PERTURB_EXE;

std::string output_path(const std::string& name)
{
#ifdef _WIN32
    return "_private\\" + name;
#else
    return "_private/" + name;
#endif
}

std::string report_for(int tests)
{
    std::string text;
    for (int n = 1; n <= tests; ++n) {
        text += "Test input." + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt ok!\n";
    }
    return native(text);
}

// Each test starts in a fresh folder that holds an empty _private.
class PerturbRun : public ::testing::Test {
protected:
    TempDir dir;

    PerturbRun() { fs::create_directory(dir / "_private"); }

    void add_inputs(const std::vector<std::string>& inputs, int first = 1)
    {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const int n = first + static_cast<int>(i);
            const std::string name = "input." + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt";
            write_file(dir / name, inputs[i]);
        }
    }

    Outcome run_perturb(const std::vector<std::string>& args = {}, Options options = {})
    {
        options.folder = dir.path();
        return run(perturb_exe, args, options);
    }

    std::string copy(int n) const
    {
        return read_file(dir / "_private" / ("input." + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".txt"));
    }

    // The copies written must be those of one seed the clock gave during the run.
    void expect_copies_of_clock_seed(const Outcome& outcome, const std::vector<std::string>& inputs)
    {
        std::vector<std::string> copies;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            copies.push_back(copy(static_cast<int>(i) + 1));
        }
        const bool matched =
            test_support::some_clock_seed(outcome.clock_before, outcome.clock_after, [&](std::uint32_t seed) {
                std::vector<std::string> expected = model::perturb_series(inputs, seed);
                for (auto& text : expected) {
                    text = native(text);
                }
                return expected == copies;
            });
        EXPECT_TRUE(matched) << "copies match no seed from " << outcome.clock_before << " to " << outcome.clock_after
                             << "; first copy:\n"
                             << (copies.empty() ? "" : copies[0]);
    }
};

} // namespace

TEST_F(PerturbRun, WalksTheSeriesUpToTheFirstGap)
{
    const std::vector<std::string> inputs{"3\n1 2 3\n4 5 6\n", "3 1 2 3\n4 5 6\n", "2\n500 5\r\n1 1000\r\n"};
    add_inputs(inputs);
    add_inputs({"1 7 7\n"}, 5);
    const Outcome outcome = run_perturb({"ignored", "--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, report_for(3));
    EXPECT_EQ(outcome.err, "");
    expect_copies_of_clock_seed(outcome, inputs);
    EXPECT_FALSE(fs::exists(dir / "_private" / "input.05.txt"));
    EXPECT_EQ(snapshot(dir / "_private").size(), 3U) << "no temporary file is left behind";
}

TEST_F(PerturbRun, TenFollowsNineWithoutAnExtraZero)
{
    std::vector<std::string> inputs;
    for (int n = 1; n <= 10; ++n) {
        inputs.push_back("1\n" + std::to_string(n * 100) + "\n7\n");
    }
    add_inputs(inputs);
    write_file(dir / "input.011.txt", "1 1 1");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, report_for(10));
    expect_copies_of_clock_seed(outcome, inputs);
    EXPECT_FALSE(fs::exists(dir / "_private" / "input.011.txt"));
}

TEST_F(PerturbRun, CountZeroAndOverwrite)
{
    add_inputs({"0\n"});
    write_file(dir / "_private" / "input.01.txt", "an older and longer copy that must be replaced\n");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, report_for(1));
    EXPECT_EQ(copy(1), native("0\n\n\n"));
}

TEST_F(PerturbRun, NoFirstInputDoesNothing)
{
    add_inputs({"1 5 5\n"}, 2);
    const auto before = snapshot(dir.path());
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(PerturbRun, MissingPrivateFolderIsAnError)
{
    fs::remove(dir / "_private");
    add_inputs({"1 5 5\n"});
    const auto before = snapshot(dir.path());
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, native("perturb: " + output_path("input.01.txt") + ": No such file or directory\n"));
    EXPECT_EQ(snapshot(dir.path()), before) << "the folder is never created";
}

TEST_F(PerturbRun, BadInputStopsTheRunAndKeepsTheOldCopy)
{
    add_inputs({"1 5 5\n", "5\n1 2 3\n", "1 6 6\n"});
    write_file(dir / "_private" / "input.02.txt", "previous good copy\n");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, report_for(1));
    EXPECT_EQ(outcome.err, native("perturb: input.02.txt:2: expected 5 values in row 1, found 3\n"));
    EXPECT_EQ(copy(2), "previous good copy\n");
    EXPECT_FALSE(fs::exists(dir / "_private" / "input.03.txt"));
    EXPECT_EQ(snapshot(dir / "_private").size(), 2U) << "the temporary copy is removed";
}

TEST_F(PerturbRun, UnreadableInputIsAnError)
{
    fs::create_directory(dir / "input.01.txt");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("perturb: input.01.txt: ", 0), 0U) << outcome.err;
    EXPECT_EQ(snapshot(dir / "_private").size(), 0U);
}

TEST_F(PerturbRun, FailedReportLineIsAnError)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full, a device that Windows does not have";
#else
    add_inputs({"1 5 5\n", "1 6 6\n"});
    Options options;
    options.stdout_redirect = "/dev/full";
    const Outcome outcome = run_perturb({}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "perturb: write error: No space left on device\n");
#endif
}

TEST_F(PerturbRun, FailedWriteKeepsTheOldCopy)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX shell's ulimit -f to make writes fail";
#else
    std::string big = "100000\n";
    for (int i = 0; i < 200'000; ++i) {
        big += "500 ";
    }
    add_inputs({big});
    write_file(dir / "_private" / "input.01.txt", "previous good copy\n");
    // A file size limit makes the copy's writes fail with EFBIG; the signal
    // it raises is ignored so that the tool sees the failed write.
    Options options;
    options.shell_prefix = "trap '' XFSZ; ulimit -f 64; ";
    const Outcome outcome = run_perturb({}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "perturb: _private/input.01.txt: File too large\n");
    EXPECT_EQ(copy(1), "previous good copy\n");
    EXPECT_EQ(snapshot(dir / "_private").size(), 1U) << "the temporary copy is removed";
#endif
}
