// The pieces both tools share: escaping, the block writer, diagnostics,
// the descriptor streams and their gathered writes, the count of processors, the pool of threads and
// the ordered stage.
#include "block_writer.hpp"
#include "descriptor_buffer.hpp"
#include "diagnostics.hpp"
#include "escape.hpp"
#include "ordered_stage.hpp"
#include "processors.hpp"
#include "work_pool.hpp"

#include "child_process.hpp"
#include "test_support.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#endif
#ifdef __linux__
#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testdata::BlockWriter;

// Control bytes, bytes past ASCII, the backslash and the enclosing quote are shown as \x and two
// hex digits, while the other kind of quote stays as it is. Escaping the backslash too keeps a
// literal one apart from the start of an escape.
TEST(Escape, ShowsOnlyPrintableAsciiAndNeverTheQuote)
{
    struct Case {
        std::string bytes;
        char quote;
        std::string shown;
    };
    // The last case passes its length, 8, because the bytes end in a NUL that a plain C string
    // would drop.
    const std::vector<Case> cases{
        {"5x", '\'', "'5x'"},
        {"", '"', "\"\""},
        {"it's \"so\"", '\'', "'it\\x27s \"so\"'"},
        {"it's \"so\"", '"', "\"it's \\x22so\\x22\""},
        {std::string("\x1b[2J\\\x7f\xff\0", 8), '"', "\"\\x1b[2J\\x5c\\x7f\\xff\\x00\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(testdata::quoted(c.bytes, c.quote), c.shown);
    }
}

TEST(BlockWriter, SameBytesForEveryBlockSize)
{
    // 18 bytes for the first line, 9 for the second and 101 for the last make 128: a whole number
    // of 16-byte blocks but not of 17-byte ones. The first line alone is longer than either, while
    // a block of 1 MiB holds everything.
    const std::string expected = "count -2147483648\nrow 1 42\n" + std::string(100, 'z') + "\n";
    for (const std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{17}, std::size_t{1} << 20}) {
        std::ostringstream out;
        BlockWriter writer(out, size);
        writer.put("count ");
        writer.put(std::int64_t{-2147483648LL});
        writer.put('\n');
        writer.put("row 1 ");
        // reserve hands out room to write into directly, and commit takes the pointer one past the
        // last byte written.
        char* cursor = writer.reserve(2);
        ASSERT_NE(cursor, nullptr);
        cursor[0] = '4';
        cursor[1] = '2';
        writer.commit(cursor + 2);
        writer.put('\n');
        writer.put(std::string(100, 'z') + "\n");
        // finish comes before the comparison, since bytes may still be waiting in the block.
        EXPECT_TRUE(writer.finish());
        EXPECT_EQ(out.str(), expected) << "block size " << size;
    }
}

TEST(BlockWriter, FirstFailureIsLatched)
{
    test_support::FullBuffer full(20);
    std::ostream out(&full);
    BlockWriter writer(out, 16);
    writer.put(std::string(40, 'a')); // the second block of 16 fails after 4 bytes
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(full.written, 20U);
    EXPECT_EQ(writer.reserve(1), nullptr);
    writer.put(std::string(40, 'b'));
    EXPECT_FALSE(writer.flush());
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(full.written, 20U) << "nothing is written after the failed block";
    EXPECT_EQ(writer.result().error_number, EIO) << "a failure without errno reads as EIO";
}

TEST(Diagnostics, GnuFormAndTheOutputCheck)
{
    std::ostringstream errors;
    const testdata::Diagnostics diagnostics("tool", errors);
    diagnostics.report("plain message");
    diagnostics.report("file.txt:3", "what was wrong");
    // An error number in place of a text is spelled out by error_text.
    diagnostics.report("_private/x", ENOENT);
    std::ostringstream good;
    good << "line\n";
    EXPECT_TRUE(diagnostics.check_output(good));
    // With no room at all, the first byte fails and sets the stream's bad state.
    test_support::FullBuffer full;
    std::ostream bad(&full);
    bad << "line\n";
    EXPECT_FALSE(diagnostics.check_output(bad));
    // The whole text is compared, which also shows that the good stream added no line. The
    // system's wording differs by platform, so it is taken from error_text; EIO stands in because
    // FullBuffer keeps no reason.
    EXPECT_EQ(errors.str(), "tool: plain message\n"
                            "tool: file.txt:3: what was wrong\n"
                            "tool: _private/x: " +
                                testdata::error_text(ENOENT) + "\n" +
                                "tool: write error: " + testdata::error_text(EIO) + "\n");
    EXPECT_EQ(testdata::error_text(0), testdata::error_text(EIO));
}

TEST(Processors, QuotasAndCgroupPaths)
{
    // Each text is a quota and a period, and the quotient is rounded up: 150000 / 100000 = 1.5
    // gives 2, and 50000 / 100000 gives 1. The result 0 means no usable limit: "max", a missing or
    // malformed number, or a period of 0.
    const std::vector<std::pair<std::string, unsigned>> cpu_max{
        {"max 100000\n", 0}, {"100000 100000\n", 1}, {"150000 100000\n", 2},
        {"50000 100000", 1}, {"400000 100000", 4},   {"", 0},
        {"max", 0},          {"x 100000", 0},        {"100000 0", 0},
        {"100000 1x", 0}};
    for (const auto& [text, processors] : cpu_max) {
        EXPECT_EQ(testdata::quota_processors(text), processors) << text;
    }
    EXPECT_EQ(testdata::quota_processors(-1, 100000), 0U);
    EXPECT_EQ(testdata::quota_processors(250000, 100000), 3U);

    EXPECT_EQ(testdata::cgroup_path("0::/user.slice/session-1.scope\n"), "/user.slice/session-1.scope");
    EXPECT_EQ(testdata::cgroup_path("0::/\n"), "/");
    // Without a controller's name the "0::" line of cgroup v2 is looked for, which this text
    // lacks. With one, the name must match a whole entry of the comma-separated list, so "cpu"
    // passes over the cpuset line.
    const std::string v1 = "5:cpuset:/a\n4:cpu,cpuacct:/docker/b\n1:name=systemd:/c\n";
    EXPECT_EQ(testdata::cgroup_path(v1), "");
    EXPECT_EQ(testdata::cgroup_path(v1, "cpu"), "/docker/b");
    EXPECT_EQ(testdata::cgroup_path(v1, "cpuset"), "/a");
    EXPECT_EQ(testdata::cgroup_path(v1, "memory"), "");
}

// On cgroup v1 the quota is looked for from the process's cgroup up to the
// mount point: a container that shares the host's cgroup names sees its own
// cgroup at the mount's root, or (without mountinfo's word on it) only above
// the folder that /proc/self/cgroup names.
TEST(Processors, CgroupV1MountsAndTheFoldersOfTheirQuotas)
{
    // The optional fields before the lone dash vary in number, here one or two, so what follows
    // the dash has no fixed position.
    const std::string mountinfo =
        "25 30 0:23 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "33 25 0:28 / /sys/fs/cgroup/memory rw shared:13 - cgroup cgroup rw,memory\n"
        "34 25 0:29 /docker/0123abcd /sys/fs/cgroup/cpu,cpuacct rw shared:14 master:2 - cgroup cgroup rw,cpu,cpuacct\n";
    const testdata::CgroupMount mount = testdata::cgroup_v1_mount(mountinfo, "cpu");
    EXPECT_EQ(mount.point, "/sys/fs/cgroup/cpu,cpuacct");
    EXPECT_EQ(mount.root, "/docker/0123abcd");
    // With no cgroup mount listed, the usual place for the controller is assumed, with the root
    // "/".
    const testdata::CgroupMount none = testdata::cgroup_v1_mount("25 30 0:23 / /sys rw - sysfs sysfs rw\n", "cpu");
    EXPECT_EQ(none.point, "/sys/fs/cgroup/cpu");
    EXPECT_EQ(none.root, "/");

    using Folders = std::vector<std::string>;
    EXPECT_EQ(testdata::cgroup_folders(mount, "/docker/0123abcd"), Folders{"/sys/fs/cgroup/cpu,cpuacct"});
    // The mount's root is cut from the front of the path and the rest is put below the mount
    // point; the folders run from the deepest up to the mount point itself.
    EXPECT_EQ(testdata::cgroup_folders(mount, "/docker/0123abcd/job"),
              (Folders{"/sys/fs/cgroup/cpu,cpuacct/job", "/sys/fs/cgroup/cpu,cpuacct"}));
    EXPECT_EQ(testdata::cgroup_folders(none, "/docker/0123abcd"),
              (Folders{"/sys/fs/cgroup/cpu/docker/0123abcd", "/sys/fs/cgroup/cpu/docker", "/sys/fs/cgroup/cpu"}));
    EXPECT_EQ(testdata::cgroup_folders(none, "/"), Folders{"/sys/fs/cgroup/cpu"});
    EXPECT_EQ(testdata::cgroup_folders({"/sys/fs/cgroup/cpu", "/docker/a"}, "/docker/ab"),
              (Folders{"/sys/fs/cgroup/cpu/docker/ab", "/sys/fs/cgroup/cpu/docker", "/sys/fs/cgroup/cpu"}))
        << "a root is a whole part of the path";
}

#ifdef __linux__
// The affinity that taskset or a container sets is what counts.
TEST(Processors, FollowTheAffinity)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // At most, not equal, since a quota may lower the count further.
    EXPECT_LE(testdata::usable_processors(), static_cast<unsigned>(CPU_COUNT(&before)));
    // Processor 0 may be outside the allowed set, so the first allowed one is searched for; a
    // running thread has at least one, which ends the loop.
    int first = 0;
    while (!CPU_ISSET(first, &before)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Both counts are taken first and checked after the old affinity is back, so that the narrowed
    // one does not carry over into later tests.
    const unsigned narrowed = testdata::usable_processors();
    const unsigned team = testdata::team_size(8);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(narrowed, 1U);
    EXPECT_EQ(team, 1U) << "one processor: the one-thread path";
}
#endif

// The threads a work takes: what it wants, at most the processors, and
// the one-thread path where it wants one; the team it starts counts the
// calling thread.
TEST(WorkPool, SizeAndStart)
{
    struct Case {
        unsigned wanted, processors, threads;
    };
    for (const Case c : {Case{0, 8, 1}, Case{1, 8, 1}, Case{2, 1, 1}, Case{5, 8, 5}, Case{64, 15, 15}}) {
        EXPECT_EQ(testdata::team_size(c.wanted, c.processors), c.threads) << c.wanted << " on " << c.processors;
    }

    struct Counted final : testdata::SharedWork {
        std::mutex mutex;
        std::condition_variable changed;
        unsigned parts = 0;
        void take_part() noexcept override
        {
            const std::lock_guard lock(mutex);
            ++parts;
            changed.notify_all();
        }
    };
    const auto work = std::make_shared<Counted>();
    EXPECT_EQ(testdata::share_with_pool(work, 1), 1U);
    ASSERT_EQ(testdata::share_with_pool(work, 3), 3U);
    std::unique_lock lock(work->mutex);
    EXPECT_TRUE(work->changed.wait_for(lock, std::chrono::seconds(60), [&] { return work->parts == 2; }))
        << "two pool threads, beside the caller";
}

// Once withdrawn, work is taken no more: the takes still queued are taken
// back, and those in progress have ended.
TEST(WorkPool, WithdrawnWorkIsTakenNoMore)
{
    struct Slow final : testdata::SharedWork {
        std::atomic<int> entered{0};
        std::atomic<int> left{0};
        void take_part() noexcept override
        {
            ++entered;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++left;
        }
    };
    const auto work = std::make_shared<Slow>();
    ASSERT_GE(testdata::pool_threads(4), 1U);
    constexpr int takes = 1000;
    testdata::post_work(work, takes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (work->entered.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(work->entered.load(), 0) << "no pool thread took the work";
    testdata::withdraw_work(*work);
    const int taken = work->entered.load();
    EXPECT_EQ(work->left.load(), taken) << "a take was still in progress";
    EXPECT_LT(taken, takes) << "nothing was left to take back";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(work->entered.load(), taken) << "a take came after the work was withdrawn";
}

// Slots filled on several threads in any order are taken once each, in
// order, with never more than the ring claimed ahead of the oldest not
// taken; a stop ends the claims.
TEST(OrderedStage, TakesInOrderWithinTheRing)
{
    constexpr std::size_t slots = 2000;
    constexpr std::size_t ring = 3;
    testdata::OrderedStage stage(slots, ring);
    std::atomic<std::size_t> claimed{0};
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> beyond_ring{false};
    std::vector<std::size_t> order;
    const auto fill = [&] {
        while (const auto slot = stage.claim()) {
            if (*slot >= taken.load() + ring) {
                beyond_ring = true;
            }
            ++claimed;
            std::this_thread::yield();
            stage.done(*slot, [&](std::size_t k) {
                order.push_back(k);
                ++taken;
                return true;
            });
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back(fill);
    }
    stage.start_claims();
    stage.wait_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(beyond_ring.load());
    ASSERT_EQ(order.size(), slots);
    for (std::size_t k = 0; k < slots; ++k) {
        ASSERT_EQ(order[k], k);
    }

    testdata::OrderedStage stopped(slots, ring);
    stopped.start_claims();
    ASSERT_EQ(stopped.claim(), std::optional<std::size_t>(0));
    stopped.done(0, [](std::size_t) { return false; });
    EXPECT_EQ(stopped.claim(), std::nullopt) << "a take that returns false stops the stage";
}

// The thread that takes slots one by one fills the oldest itself where no
// other has claimed it, and otherwise waits for the one that did.
TEST(OrderedStage, TheTakerFillsWhatNoneBegan)
{
    testdata::OrderedStage stage(0, 4);
    stage.start_claims();
    stage.add_slots(2);
    std::vector<std::string> filled_by(2);
    stage.wait_for_oldest([&](std::size_t k) { filled_by[k] = "taker"; });
    stage.release_oldest();
    const auto slot = stage.try_claim();
    ASSERT_EQ(slot, std::optional<std::size_t>(1));
    std::thread helper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        filled_by[1] = "helper";
        stage.filled(1);
    });
    stage.wait_for_oldest([&](std::size_t k) { filled_by[k] = "taker"; });
    helper.join();
    EXPECT_EQ(filled_by, (std::vector<std::string>{"taker", "helper"}));
    stage.release_oldest();
    EXPECT_EQ(stage.try_claim(), std::nullopt) << "no slot was added";
    stage.stop();
    stage.wait_idle();
}

// The taker of slots in order sees how many are ready from the oldest on,
// never past a slot not yet filled or a ring's worth.
TEST(OrderedStage, CountsTheSlotsFilledFromTheOldest)
{
    testdata::OrderedStage stage(6, 4);
    stage.start_claims();
    EXPECT_EQ(stage.filled_from_oldest(8), 0U) << "nothing claimed";
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(stage.try_claim(), std::optional<std::size_t>(k));
    }
    stage.filled(1);
    EXPECT_EQ(stage.filled_from_oldest(8), 0U) << "the oldest is not filled";
    stage.filled(0);
    stage.filled(3);
    EXPECT_EQ(stage.filled_from_oldest(8), 2U) << "slot 2 is not filled";
    EXPECT_EQ(stage.filled_from_oldest(1), 1U);
    stage.filled(2);
    EXPECT_EQ(stage.filled_from_oldest(8), 4U) << "a ring's worth";
    stage.release_oldest();
    stage.release_oldest();
    EXPECT_EQ(stage.filled_from_oldest(8), 2U) << "slots 4 and 5 are not claimed";
    ASSERT_EQ(stage.try_claim(), std::optional<std::size_t>(4));
    stage.filled(4);
    EXPECT_EQ(stage.filled_from_oldest(8), 3U);
    stage.stop();
    stage.wait_idle();
}

namespace {

// Pieces of every size up to a few kilobytes, empty ones among them, more
// than one system call takes: `text` is what they write one after another.
std::vector<std::string> pieces_of(std::string& text)
{
    std::vector<std::string> pieces;
    for (std::size_t k = 0; k < 40; ++k) {
        pieces.emplace_back(k % 7 == 3 ? 0 : (k * 977) % 5000 + 1, static_cast<char>('a' + k % 26));
        text += pieces.back();
    }
    return pieces;
}

std::vector<std::string_view> views_of(const std::vector<std::string>& pieces)
{
    return {pieces.begin(), pieces.end()};
}

int open_for_writing(const std::filesystem::path& file)
{
#ifdef _WIN32
    return _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
}

} // namespace

// Pieces written in one go come out as one write() of each would write
// them, to a descriptor and to any other stream; a failure keeps its
// reason and fails the stream.
TEST(DescriptorBuffer, WritesPiecesInOrder)
{
    std::string text;
    const std::vector<std::string> pieces = pieces_of(text);
    const std::vector<std::string_view> views = views_of(pieces);

    std::ostringstream plain;
    testdata::write_pieces(plain, views);
    EXPECT_TRUE(plain.good());
    EXPECT_EQ(plain.str(), text);

    const tool_runner::TempDir dir;
    const std::filesystem::path file = dir / "pieces.txt";
    {
        testdata::DescriptorBuffer buffer;
        buffer.attach(open_for_writing(file));
        std::ostream out(&buffer);
        out << "before ";
        testdata::write_pieces(out, views);
        out << " after";
        EXPECT_TRUE(out.good());
        EXPECT_EQ(buffer.close(), 0);
    }
    EXPECT_EQ(tool_runner::read_file(file), "before " + text + " after");

#ifdef __linux__
    testdata::DescriptorBuffer full;
    full.attach(open("/dev/full", O_WRONLY | O_CLOEXEC));
    std::ostream out(&full);
    testdata::write_pieces(out, views);
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(testdata::failure_of(out), ENOSPC);
#endif
}

#ifdef __linux__
// A write cut short by the file-size limit goes on from the byte it
// reached, and the next one keeps the reason it fails with.
TEST(DescriptorBuffer, PiecesCutShortGoOnWhereTheyStopped)
{
    std::string text;
    const std::vector<std::string> pieces = pieces_of(text);
    const tool_runner::TempDir dir;
    const std::filesystem::path file = dir / "limited.txt";
    constexpr rlim_t limit = 30011; // inside a piece
    ASSERT_GT(text.size(), limit);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit fsize{};
        getrlimit(RLIMIT_FSIZE, &fsize);
        fsize.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &fsize);
        testdata::DescriptorBuffer buffer;
        buffer.attach(open_for_writing(file));
        std::ostream out(&buffer);
        testdata::write_pieces(out, views_of(pieces));
        _exit(out.bad() && testdata::failure_of(out) == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(test_support::wait_for(child, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tool_runner::read_file(file), text.substr(0, limit));
}

// Writes that a signal cuts short, into a pipe that its reader empties,
// go on from the very byte they reached.
TEST(DescriptorBuffer, PiecesCutShortBySignalsComeOutWhole)
{
    std::string text;
    std::vector<std::string> pieces;
    for (int round = 0; round < 12; ++round) {
        for (std::string& piece : pieces_of(text)) {
            pieces.push_back(std::move(piece));
        }
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        // A handler without SA_RESTART: a write that has moved some bytes
        // when the signal comes returns how many.
        test_support::default_signals({SIGALRM});
        struct sigaction on_alarm {};
        on_alarm.sa_handler = [](int) {
        };
        sigemptyset(&on_alarm.sa_mask);
        sigaction(SIGALRM, &on_alarm, nullptr);
        const itimerval often{{0, 100}, {0, 100}};
        setitimer(ITIMER_REAL, &often, nullptr);
        testdata::DescriptorBuffer buffer;
        buffer.attach(ends[1]);
        std::ostream out(&buffer);
        testdata::write_pieces(out, views_of(pieces));
        _exit(out.good() ? 0 : 1);
    }
    close(ends[1]);
    std::string read;
    char block[1000];
    for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) != 0;) {
        if (got > 0) {
            read.append(block, static_cast<std::size_t>(got));
            // Slower than the writer, so that its writes wait for room.
            if (read.size() % 20 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        } else if (errno != EINTR) {
            break;
        }
    }
    close(ends[0]);
    int status = 0;
    ASSERT_TRUE(test_support::wait_for(child, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(read == text) << read.size() << " bytes read of " << text.size();
}

// A failed read or write keeps its reason in the stream's buffer, where the
// block writer and the reader find it; a buffer that keeps none gives 0.
TEST(DescriptorBuffer, KeepsTheReasonOfItsFailure)
{
    testdata::DescriptorBuffer full;
    full.attach(open("/dev/full", O_WRONLY | O_CLOEXEC));
    std::ostream out(&full);
    BlockWriter writer(out, 64);
    writer.put(std::string_view("a line\n"));
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.result().error_number, ENOSPC);
    EXPECT_EQ(testdata::failure_of(out), ENOSPC);

    testdata::DescriptorReadBuffer folder(open(".", O_RDONLY | O_CLOEXEC));
    std::istream in(&folder);
    char bytes[16];
    in.read(bytes, sizeof bytes);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(testdata::failure_of(in), EISDIR);

    std::ostringstream plain;
    EXPECT_EQ(testdata::failure_of(plain), 0);
}
#endif
