// perturb run as a program over folders of tests: the series, replaced and
// protected copies, links, messages, exit statuses and interruptions.
#include "series/series_run.hpp"

#include "child_process.hpp"
#include "model.hpp"
#include "test_support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace tool_runner;
namespace perturb = testdata::perturb;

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

#ifndef _WIN32
// Runs the tool as user nobody where the tests run as root, who may read and
// write anything; false where that user cannot be had.
bool as_unprivileged_user(Options& options)
{
    if (geteuid() != 0) {
        return true;
    }
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0) {
        return false;
    }
    options.shell_prefix += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    return true;
}
#endif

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

// A _private that is missing, or a file, is named as the fault on every
// system in the same words.
TEST_F(PerturbRun, MissingOrFilePrivateFolderIsAnError)
{
    add_inputs({"1 5 5\n"});
    struct Case {
        bool file;
        std::string reason;
    };
    for (const Case& c : {Case{false, "No such file or directory (the folder _private must exist; perturb never "
                                      "creates it)"},
                          Case{true, "Not a directory (_private is not a folder)"}}) {
        fs::remove(dir / "_private");
        if (c.file) {
            write_file(dir / "_private", "a file\n");
        }
        const auto before = snapshot(dir.path());
        const Outcome outcome = run_perturb();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, native("perturb: " + output_path("input.01.txt") + ": " + c.reason + "\n"));
        EXPECT_EQ(snapshot(dir.path()), before) << "the folder is never created";
    }
}

TEST_F(PerturbRun, EveryTestIsTriedAndBadOnesKeepTheirOldCopy)
{
    // A bad test makes the draws of a good one: 2d for its count d, and a
    // count that cannot be read is the last one read (here 1, then 2).
    // Test 6 fails at its second value, test 7 at its last.
    const std::vector<std::string> inputs{"1 5 5\n", "abc\n",           "2 1 2 3 4\n", "",
                                          "1 9 9\n", "3 1 x 3 4 5 6\n", "2 1 2 3\n",   "2 500 5 1 1000\n"};
    add_inputs(inputs);
    write_file(dir / "_private" / "input.02.txt", "previous good copy\n");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, native("Test input.01.txt ok!\nTest input.03.txt ok!\nTest input.05.txt ok!\n"
                                  "Test input.08.txt ok!\n"));
    EXPECT_EQ(outcome.err, native("perturb: input.02.txt:1: expected the count, found \"abc\"\n"
                                  "perturb: input.04.txt:1: expected the count, found end of file\n"
                                  "perturb: input.06.txt:1: expected a number as value 2 of 3 in row 1, found \"x\"\n"
                                  "perturb: input.07.txt:1: expected 2 values in row 2, found 1\n"));
    EXPECT_EQ(copy(2), "previous good copy\n");
    EXPECT_FALSE(fs::exists(dir / "_private" / "input.04.txt"));
    EXPECT_TRUE(test_support::some_clock_seed(outcome.clock_before, outcome.clock_after, [&](std::uint32_t seed) {
        const auto expected = model::perturb_series(inputs, seed);
        return copy(1) == native(expected[0]) && copy(3) == native(expected[2]) && copy(5) == native(expected[4]) &&
               copy(8) == native(expected[7]);
    }));
    EXPECT_EQ(snapshot(dir / "_private").size(), 5U) << "no temporary file is left behind";
}

#ifndef _WIN32
namespace {

// Tests large enough to be copied side by side: about 90 KB each.
std::vector<std::string> large_tests(int count)
{
    std::vector<std::string> inputs;
    for (int n = 1; n <= count; ++n) {
        std::string text = "9000\n";
        for (int row = 0; row < 2; ++row) {
            for (int i = 0; i < 9000; ++i) {
                text += (i != 0 ? " " : "") + std::to_string((i * 7 + n * 13 + row) % 1200);
            }
            text += '\n';
        }
        inputs.push_back(text);
    }
    return inputs;
}

} // namespace

// The processors a run may use change how its tests are shared out, never
// what it writes.
TEST_F(PerturbRun, EveryProcessorCountWritesTheSameCopies)
{
    const std::vector<std::string> inputs = large_tests(24);
    add_inputs(inputs);
    std::string report;
    for (int n = 1; n <= 24; ++n) {
        report += "Test " + std::string(n < 10 ? "input.0" : "input.") + std::to_string(n) + ".txt ok!\n";
    }
    // The first one, two and four of the processors this process may use,
    // and all of them: a container may not have processor 0.
    std::vector<int> allowed;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            allowed.push_back(cpu);
        }
    }
#endif
    if (allowed.empty()) {
        GTEST_SKIP() << "the processors this process may use are not known here";
    }
    const auto first = [&](std::size_t count) {
        std::string list;
        for (std::size_t k = 0; k < std::min(count, allowed.size()); ++k) {
            list += (k != 0 ? "," : "") + std::to_string(allowed[k]);
        }
        return list;
    };
    for (const std::string& cpus : {first(1), first(2), first(4), first(allowed.size())}) {
        Options options;
        options.shell_prefix = "taskset -c " + cpus + " ";
        const Outcome outcome = run_perturb({}, options);
        EXPECT_EQ(outcome.status, 0) << cpus << ": " << outcome.err;
        EXPECT_EQ(outcome.out, report) << cpus;
        expect_copies_of_clock_seed(outcome, inputs);
        EXPECT_EQ(snapshot(dir / "_private").size(), inputs.size()) << cpus << ": no temporary file is left";
    }
}

// A signal in the middle of a run of many tests, some of them in flight at
// once: every temporary file goes, and every copy is the old one or a whole
// new one.
TEST_F(PerturbRun, TerminatedRunOfManyTestsLeavesWholeCopies)
{
    const std::vector<std::string> inputs = large_tests(64);
    add_inputs(inputs);
    int stopped_midway = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        for (int n = 1; n <= 64; ++n) {
            write_file(dir / "_private" / perturb::test_file_name(n), "old copy\n");
        }
        const std::int64_t before = test_support::unix_seconds();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            test_support::default_signals({SIGTERM});
            const int null = open("/dev/null", O_WRONLY);
            if (chdir(dir.path().c_str()) == 0 && null >= 0 && dup2(null, STDOUT_FILENO) >= 0) {
                tool_runner::exec_tool(perturb_exe);
            }
            _exit(127);
        }
        usleep(static_cast<useconds_t>(2'000 + 4'000 * attempt));
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_TRUE(test_support::wait_for(child, status)) << "the tool did not end after SIGTERM";
        const std::int64_t after = test_support::unix_seconds();
        const auto copies = snapshot(dir / "_private");
        std::string names;
        for (const auto& [name, text] : copies) {
            names += name.starts_with("input.") ? "" : " " + name;
        }
        EXPECT_EQ(copies.size(), 64U) << "attempt " << attempt << ": no temporary file is left:" << names;
        int replaced = 0;
        const bool whole = test_support::some_clock_seed(before, after, [&](std::uint32_t seed) {
            const auto expected = model::perturb_series(inputs, seed);
            replaced = 0;
            for (int n = 1; n <= 64; ++n) {
                const auto copy = copies.find(perturb::test_file_name(n));
                if (copy == copies.end()) {
                    return false;
                }
                if (copy->second != "old copy\n") {
                    if (copy->second != expected[static_cast<std::size_t>(n - 1)]) {
                        return false;
                    }
                    ++replaced;
                }
            }
            return true;
        });
        EXPECT_TRUE(whole) << "attempt " << attempt << ": a copy is neither the old one nor a whole new one";
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            stopped_midway += replaced < 64 ? 1 : 0;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
    EXPECT_GT(stopped_midway, 0) << "no signal came in the middle of the run";
}
#endif

TEST_F(PerturbRun, ReadOnlyCopyIsNotReplaced)
{
    add_inputs({"1 5 5\n", "1 6 6\n"});
    const fs::path old_copy = dir / "_private" / "input.01.txt";
    write_file(old_copy, "protected copy\n");
    fs::permissions(old_copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Options options;
#ifndef _WIN32
    // Root may write any file, so the check runs as another user there.
    if (!as_unprivileged_user(options)) {
        GTEST_SKIP() << "running as root, and setpriv cannot switch to another user";
    }
    // The folder is the other user's to write, so only the copy's own
    // permission can refuse the replacement.
    fs::permissions(dir / "_private", fs::perms::all);
#endif
    const Outcome outcome = run_perturb({}, options);
    fs::permissions(old_copy, fs::perms::owner_write, fs::perm_options::add);
    if (outcome.status == 126 || outcome.status == 127) {
        GTEST_SKIP() << "the other user cannot start the tool from this build folder: " << outcome.err;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, native("perturb: " + output_path("input.01.txt") + ": Permission denied\n"));
    EXPECT_EQ(copy(1), "protected copy\n");
    EXPECT_EQ(snapshot(dir / "_private").size(), 1U);
}

#ifndef _WIN32
TEST_F(PerturbRun, ReplacedCopyKeepsItsModeAndLinksAreWrittenThrough)
{
    add_inputs({"1 5 5\n", "1 6 6\n", "1 7 7\n"});
    write_file(dir / "_private" / "input.01.txt", "old\n");
    fs::permissions(dir / "_private" / "input.01.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(dir / "elsewhere");
    write_file(dir / "elsewhere" / "real.txt", "old\n");
    fs::create_symlink("../elsewhere/real.txt", dir / "_private" / "input.02.txt");
    fs::create_symlink("../elsewhere", dir / "_private" / "input.03.txt");

    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, report_for(2));
    EXPECT_EQ(outcome.err, "perturb: _private/input.03.txt: Is a directory\n");
    EXPECT_EQ(fs::status(dir / "_private" / "input.01.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::is_symlink(dir / "_private" / "input.02.txt"));
    EXPECT_EQ(read_file(dir / "elsewhere" / "real.txt").substr(0, 2), "1\n");
    EXPECT_EQ(snapshot(dir / "elsewhere").size(), 1U) << "nothing is left beside the link's target";
}

TEST_F(PerturbRun, DanglingInputLinkIsAnError)
{
    add_inputs({"1 5 5\n"});
    fs::create_symlink("nowhere.txt", dir / "input.02.txt");
    add_inputs({"1 6 6\n"}, 3);
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Test input.01.txt ok!\nTest input.03.txt ok!\n");
    EXPECT_EQ(outcome.err, "perturb: input.02.txt: No such file or directory\n");
}

namespace {

// Whether the copy's temporary file appears beside the old copy, the one
// file of `folder`, within ten seconds.
bool temporary_file_appears(const fs::path& folder)
{
    for (int wait = 0; wait < 1000; ++wait) {
        if (snapshot(folder).size() == 2) {
            return true;
        }
        usleep(10'000);
    }
    return false;
}

} // namespace

// The input is a FIFO that the test holds open, so the tool is certain to
// be mid-copy, with its temporary file created, when the signal comes; a
// large count has the values read on a thread of their own.
TEST_F(PerturbRun, InterruptedRunLeavesNothingBehind)
{
    // Every signal sent to end a process; those whose default makes a core
    // make none here.
    const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                           SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU};
    for (const std::string_view start : {"3\n1 2", "1000000\n1 2"}) {
        for (const int signal_number : signals) {
            const fs::path input = dir / "input.01.txt";
            fs::remove(input);
            ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
            write_file(dir / "_private" / "input.01.txt", "old copy\n");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                test_support::default_signals({signal_number});
                const rlimit no_core{0, 0};
                if (chdir(dir.path().c_str()) == 0 && setrlimit(RLIMIT_CORE, &no_core) == 0) {
                    tool_runner::exec_tool(perturb_exe);
                }
                _exit(127);
            }
            const int fifo = test_support::open_fifo_for_writing(input.c_str());
            ASSERT_GE(fifo, 0) << "the tool did not open its input";
            ASSERT_EQ(write(fifo, start.data(), start.size()), static_cast<ssize_t>(start.size()));
            EXPECT_TRUE(temporary_file_appears(dir / "_private")) << "the temporary file did not appear";
            kill(child, signal_number);
            int status = 0;
            const bool ended = test_support::wait_for(child, status);
            close(fifo);
            ASSERT_TRUE(ended) << "the tool did not end after signal " << signal_number;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
                << "signal " << signal_number << ", status " << status;
            const std::map<std::string, std::string> expected{{"input.01.txt", "old copy\n"}};
            EXPECT_EQ(snapshot(dir / "_private"), expected) << "signal " << signal_number;
        }
    }
}

// A signal that was ignored when the tool started (nohup, a script's
// background job) stays ignored: the copy under way completes.
TEST_F(PerturbRun, SignalIgnoredAtStartStaysIgnored)
{
    const fs::path input = dir / "input.01.txt";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    write_file(dir / "_private" / "input.01.txt", "old copy\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.path().c_str()) == 0 && signal(SIGHUP, SIG_IGN) != SIG_ERR) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            tool_runner::exec_tool(perturb_exe);
        }
        _exit(127);
    }
    const int fifo = test_support::open_fifo_for_writing(input.c_str());
    ASSERT_GE(fifo, 0) << "the tool did not open its input";
    const std::string head = "3\n1 2";
    const std::string rest = " 3\n4 5 6\n";
    ASSERT_EQ(write(fifo, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    EXPECT_TRUE(temporary_file_appears(dir / "_private")) << "the temporary file did not appear";
    kill(child, SIGHUP);
    usleep(50'000);
    ASSERT_EQ(write(fifo, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(fifo);
    int status = 0;
    ASSERT_TRUE(test_support::wait_for(child, status)) << "the tool did not end once its input ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto copies = snapshot(dir / "_private");
    ASSERT_EQ(copies.size(), 1U) << "no temporary file is left";
    EXPECT_EQ(std::count(copies.begin()->second.begin(), copies.begin()->second.end(), '\n'), 3)
        << "the copy is whole and new: " << copies.begin()->second;
}

// A copy whose output fails while its input waits for more says so at
// once: an input that is a FIFO, whose writer has gone quiet mid-row, is
// read as it comes, and no thread is left waiting on it. The output's
// writes fail under a file size limit.
TEST_F(PerturbRun, FailedWriteIsReportedWhileTheInputStalls)
{
    const fs::path input = dir / "input.01.txt";
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr rlim_t most = rlim_t{64} * 1024;
        const rlimit limit{most, most};
        if (chdir(dir.path().c_str()) == 0 && signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
            setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            tool_runner::exec_tool(perturb_exe);
        }
        _exit(127);
    }
    const auto old_pipe = signal(SIGPIPE, SIG_IGN);
    const int fifo = test_support::open_fifo_for_writing(input.c_str());
    ASSERT_GE(fifo, 0) << "the tool did not open its input";
    // Enough for more than the first megabyte of the copy, whose write
    // then fails; a thread reading ahead in slots of 16,384 values would
    // be mid-slot when they run out.
    std::string values = "1000000\n";
    for (int i = 0; i < 300'000; ++i) {
        values += "500 ";
    }
    // The tool may end before it has read all of it.
    for (std::size_t at = 0; at < values.size();) {
        const ssize_t wrote = write(fifo, values.data() + at, values.size() - at);
        if (wrote <= 0) {
            break;
        }
        at += static_cast<std::size_t>(wrote);
    }
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 100 && ended == 0; ++wait) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) {
            usleep(10'000);
        }
    }
    close(fifo);
    if (ended == 0 && !test_support::wait_for(child, status)) {
        ADD_FAILURE() << "the tool did not end once its input ended";
    }
    signal(SIGPIPE, old_pipe);
    EXPECT_NE(ended, 0) << "the tool went on waiting for its input after its output failed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(dir / "err.txt"), "perturb: _private/input.01.txt: File too large\n");
    EXPECT_EQ(snapshot(dir / "_private").size(), 0U) << "the temporary copy is removed";
}
#endif

#ifndef _WIN32
// A failed open that says nothing about the one file (here the folder
// cannot be searched) would fail for every later number too: the run ends
// at once with one message. A file that is itself unreadable is reported
// and the series goes on. Each run is held to a time limit.
TEST_F(PerturbRun, FailedOpensEndTheRunOnlyWhereEveryNameWouldFail)
{
    struct Case {
        std::string what;
        std::string before_the_tool; // shell words, run in the folder as the tests' user
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"an unsearchable folder", "chmod 000 . && ", "", "perturb: input.01.txt: Permission denied\n"},
        {"a folder and a file of mode 000 among readable inputs", "", "Test input.01.txt ok!\nTest input.04.txt ok!\n",
         "perturb: input.02.txt: Is a directory\nperturb: input.03.txt: Permission denied\n"},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        fs::create_directory(dir / "_private");
        fs::permissions(dir.path(), fs::perms::all);
        fs::permissions(dir / "_private", fs::perms::all);
        add_inputs({"1 5 5\n"});
        fs::create_directory(dir / "input.02.txt");
        add_inputs({"1 6 6\n", "1 7 7\n"}, 3);
        fs::permissions(dir / "input.03.txt", fs::perms::none);
        Options options;
        options.shell_prefix = c.before_the_tool + "timeout 10 ";
        if (!as_unprivileged_user(options)) {
            GTEST_SKIP() << "running as root, and setpriv cannot switch to another user";
        }
        const Outcome outcome = run_perturb({}, options);
        fs::permissions(dir.path(), fs::perms::owner_all);
        if (outcome.status == 126 || outcome.status == 127) {
            GTEST_SKIP() << "the other user cannot start the tool from this build folder: " << outcome.err;
        }
        EXPECT_EQ(outcome.status, 1) << c.what << " (124: still running at the time limit)";
        EXPECT_EQ(outcome.out, c.out) << c.what;
        EXPECT_EQ(outcome.err, c.err) << c.what;
    }
}

// A device or a FIFO at the copy's name, or behind its link, is written as
// the shell's > would write it and stays what it was; a FIFO that no one
// reads is an error at once, not a wait.
TEST_F(PerturbRun, DevicesAndFifosAreWrittenAndStayWhatTheyAre)
{
    add_inputs({"1 5 5\n", "1 6 6\n"});
    fs::create_directory(dir / "devices");
    // /dev/null's numbers, on a node of the test's own; root only.
    const bool node = mknod((dir / "devices" / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (node) {
        fs::create_symlink("../devices/null", dir / "_private" / "input.01.txt");
    } else {
        write_file(dir / "_private" / "input.01.txt", "old\n");
    }
    ASSERT_EQ(mkfifo((dir / "_private" / "input.02.txt").c_str(), 0600), 0);
    // The reader is there before the run: the copy is far smaller than the
    // pipe, so the writer never waits for it.
    const int reader = open((dir / "_private" / "input.02.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Options options;
    options.shell_prefix = "timeout 10 ";
    const Outcome outcome = run_perturb({}, options);
    std::string through_fifo(64, '\0');
    const ssize_t got = read(reader, through_fifo.data(), through_fifo.size());
    close(reader);
    through_fifo.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, report_for(2));
    if (node) {
        EXPECT_TRUE(fs::is_character_file(dir / "devices" / "null"));
        EXPECT_TRUE(fs::is_symlink(dir / "_private" / "input.01.txt"));
    }
    EXPECT_TRUE(fs::is_fifo(dir / "_private" / "input.02.txt"));
    EXPECT_EQ(through_fifo.substr(0, 2), "1\n");
    EXPECT_EQ(std::count(through_fifo.begin(), through_fifo.end(), '\n'), 3) << "the whole copy";
    EXPECT_EQ(snapshot(dir / "_private").size(), 2U) << "no temporary file is left";

    // No reader.
    options.shell_prefix = "timeout 10 ";
    const Outcome unread = run_perturb({}, options);
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.out, report_for(1));
    EXPECT_EQ(unread.err, "perturb: _private/input.02.txt: No such device or address (no process reads the FIFO)\n");
    EXPECT_TRUE(fs::is_fifo(dir / "_private" / "input.02.txt"));
    EXPECT_EQ(snapshot(dir / "_private").size(), 2U) << "no temporary file is left";
}

// A replaced copy keeps its owner and group: root gives them to the new
// file; another user, who cannot, rewrites the old file in place once the
// copy is complete, so that a bad input still leaves it as it was.
TEST_F(PerturbRun, ReplacedCopyKeepsItsOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a copy to another user";
    }
    add_inputs({"1 5 5\n", "abc\n"});
    const fs::path first = dir / "_private" / "input.01.txt";
    const fs::path second = dir / "_private" / "input.02.txt";
    write_file(first, "old\n");
    ASSERT_EQ(chown(first.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(first.c_str(), 0640), 0);
    Outcome outcome = run_perturb();
    struct stat own {};
    ASSERT_EQ(stat(first.c_str(), &own), 0);
    EXPECT_EQ(outcome.out, report_for(1));
    EXPECT_EQ(own.st_uid, 65534U);
    EXPECT_EQ(own.st_gid, 65534U);
    EXPECT_EQ(own.st_mode & 07777, 0640U);
    EXPECT_EQ(read_file(first).substr(0, 2), "1\n");

    // Root's copies, which the other user may write but not give away.
    write_file(first, "old\n");
    write_file(second, "old second\n");
    ASSERT_EQ(chown(first.c_str(), 0, 0), 0);
    for (const fs::path& path : {first, second}) {
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    fs::permissions(dir / "_private", fs::perms::all);
    ASSERT_EQ(stat(first.c_str(), &own), 0);
    const ino_t inode = own.st_ino;
    Options options;
    if (!as_unprivileged_user(options)) {
        GTEST_SKIP() << "setpriv cannot switch to another user";
    }
    outcome = run_perturb({}, options);
    if (outcome.status == 126 || outcome.status == 127) {
        GTEST_SKIP() << "the other user cannot start the tool from this build folder: " << outcome.err;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, report_for(1));
    EXPECT_EQ(outcome.err, "perturb: input.02.txt:1: expected the count, found \"abc\"\n");
    ASSERT_EQ(stat(first.c_str(), &own), 0);
    EXPECT_EQ(own.st_uid, 0U);
    EXPECT_EQ(own.st_ino, inode) << "rewritten in place";
    EXPECT_EQ(own.st_mode & 07777, 0666U);
    EXPECT_EQ(read_file(first).substr(0, 2), "1\n");
    EXPECT_EQ(read_file(second), "old second\n");
    EXPECT_EQ(snapshot(dir / "_private").size(), 2U) << "no temporary file is left";
}

// The temporary file's name, longer than the copy's, still fits the
// folder's limit on names where the copy's target takes nearly all of it.
TEST_F(PerturbRun, LongCopyNamesHaveRoomForTheirTemporaryName)
{
    add_inputs({"1 5 5\n", "1 6 6\n"});
    const std::string long_name(245, 'x');
    const std::string longest(255, 'y');
    write_file(dir / longest, "old\n");
    fs::create_symlink("../" + long_name, dir / "_private" / "input.01.txt");
    fs::create_symlink("../" + longest, dir / "_private" / "input.02.txt");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, report_for(2));
    EXPECT_EQ(read_file(dir / long_name).substr(0, 2), "1\n");
    EXPECT_EQ(read_file(dir / longest).substr(0, 2), "1\n");
    const auto entries = [](const fs::path& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    EXPECT_EQ(entries(dir.path()), 5) << "two inputs, _private and the links' targets: nothing else";
    EXPECT_EQ(entries(dir / "_private"), 2) << "the two links: nothing else";
}
#endif

#if !defined(_WIN32) && !defined(TESTDATA_SANITIZED)
// Memory that runs out at any point, from too little to start up to
// enough, ends the run as an error: never an abort, no temporary file left,
// and every copy reported whole.
TEST_F(PerturbRun, MemoryExhaustionIsAnError)
{
    if (tools_emulated()) {
        GTEST_SKIP() << "the limit would hold the emulator too";
    }
    std::string big = "200000\n";
    for (int i = 0; i < 400'000; ++i) {
        big += "500 ";
    }
    add_inputs({"1 5 5\n", big, "1 7 7\n"});
    int exhausted = 0;
    for (const int kib : test_support::memory_limits()) {
        for (const auto& entry : fs::directory_iterator(dir / "_private")) {
            fs::remove(entry.path());
        }
        Options options;
        options.shell_prefix = "ulimit -v " + std::to_string(kib) + "; ";
        const Outcome outcome = run_perturb({}, options);
        const test_support::LimitedRun end =
            test_support::limited_run(outcome.status, outcome.out, outcome.err, "perturb");
        EXPECT_NE(end, test_support::LimitedRun::other)
            << kib << " KiB: status " << outcome.status << ", " << outcome.err;
        exhausted += end == test_support::LimitedRun::exhausted ? 1 : 0;
        if (kib == test_support::memory_limits().back()) {
            EXPECT_EQ(end, test_support::LimitedRun::finished) << kib << " KiB";
        }
        const auto copies = snapshot(dir / "_private");
        EXPECT_EQ(copies.size() * std::string_view("Test input.01.txt ok!\n").size(), outcome.out.size())
            << kib << " KiB: a copy for each report line, and no temporary file";
        for (const auto& [name, text] : copies) {
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << kib << " KiB: " << name << " is whole";
        }
    }
    EXPECT_GT(exhausted, 0) << "no limit ran out of memory once the tool had started";
}
#endif

#ifdef _WIN32
// A replaced copy keeps its hidden and system attributes, as it keeps its
// permission bits on POSIX systems.
TEST_F(PerturbRun, ReplacedCopyKeepsItsHiddenAndSystemAttributes)
{
    add_inputs({"1 5 5\n"});
    const fs::path old_copy = dir / "_private" / "input.01.txt";
    write_file(old_copy, "old copy\n");
    ASSERT_EQ(std::system(("attrib +h +s \"" + old_copy.string() + "\"").c_str()), 0);
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(copy(1), "old copy\n");
    _finddata_t found{};
    const std::intptr_t search = _findfirst(old_copy.string().c_str(), &found);
    ASSERT_NE(search, -1);
    _findclose(search);
    EXPECT_EQ(found.attrib & (_A_HIDDEN | _A_SYSTEM), static_cast<unsigned>(_A_HIDDEN | _A_SYSTEM));
}
#endif

TEST_F(PerturbRun, UnreadableInputIsAnError)
{
    fs::create_directory(dir / "input.01.txt");
    const Outcome outcome = run_perturb();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, native("perturb: input.01.txt: Is a directory\n"));
    EXPECT_EQ(snapshot(dir / "_private").size(), 0U);
}

TEST_F(PerturbRun, FailedReportLineIsAnError)
{
    Options options;
    options.stdout_redirect = full_device();
    if (options.stdout_redirect.empty()) {
        GTEST_SKIP() << "needs a device that is always full: /dev/full, which Windows has only under Wine";
    }
    add_inputs({"1 5 5\n", "1 6 6\n"});
    const Outcome outcome = run_perturb({}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, native("perturb: write error: No space left on device\n"));
}

TEST_F(PerturbRun, FailedWriteKeepsTheOldCopy)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX shell's ulimit -f to make writes fail; tests/wine_failed_copy.sh checks this "
                    "under Wine";
#else
    std::string big = "100000\n";
    for (int i = 0; i < 200'000; ++i) {
        big += "500 ";
    }
    add_inputs({big});
    write_file(dir / "_private" / "input.01.txt", "previous good copy\n");
    // A file size limit makes the copy's writes fail with EFBIG: the tool
    // ignores the signal it raises, which would otherwise end the process
    // with the temporary file in place.
    Options options;
    options.shell_prefix = "ulimit -f 64; ";
    const Outcome outcome = run_perturb({}, options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "perturb: _private/input.01.txt: File too large\n");
    EXPECT_EQ(copy(1), "previous good copy\n");
    EXPECT_EQ(snapshot(dir / "_private").size(), 1U) << "the temporary copy is removed";
#endif
}
