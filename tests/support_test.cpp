// The pieces both tools share: escaping, the block writer, diagnostics,
// the descriptor streams, the count of processors, the pool of threads and
// the ordered stage.
#include "block_writer.hpp"
#include "descriptor_buffer.hpp"
#include "diagnostics.hpp"
#include "escape.hpp"
#include "ordered_stage.hpp"
#include "processors.hpp"
#include "work_pool.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#endif

using testdata::BlockWriter;

TEST(Escape, ShowsOnlyPrintableAsciiAndNeverTheQuote)
{
    struct Case {
        std::string bytes;
        char quote;
        std::string shown;
    };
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
    const std::string expected = "count -2147483648\nrow 1 42\n" + std::string(100, 'z') + "\n";
    for (const std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{17}, std::size_t{1} << 20}) {
        std::ostringstream out;
        BlockWriter writer(out, size);
        writer.put("count ");
        writer.put(std::int64_t{-2147483648LL});
        writer.put('\n');
        writer.put("row 1 ");
        char* cursor = writer.reserve(2);
        ASSERT_NE(cursor, nullptr);
        cursor[0] = '4';
        cursor[1] = '2';
        writer.commit(cursor + 2);
        writer.put('\n');
        writer.put(std::string(100, 'z') + "\n");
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
    diagnostics.report("_private/x", ENOENT);
    std::ostringstream good;
    good << "line\n";
    EXPECT_TRUE(diagnostics.check_output(good));
    test_support::FullBuffer full;
    std::ostream bad(&full);
    bad << "line\n";
    EXPECT_FALSE(diagnostics.check_output(bad));
    EXPECT_EQ(errors.str(), "tool: plain message\n"
                            "tool: file.txt:3: what was wrong\n"
                            "tool: _private/x: " +
                                testdata::error_text(ENOENT) + "\n" +
                                "tool: write error: " + testdata::error_text(EIO) + "\n");
    EXPECT_EQ(testdata::error_text(0), testdata::error_text(EIO));
}

TEST(Processors, QuotasAndCgroupPaths)
{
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
    const std::string mountinfo =
        "25 30 0:23 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "33 25 0:28 / /sys/fs/cgroup/memory rw shared:13 - cgroup cgroup rw,memory\n"
        "34 25 0:29 /docker/0123abcd /sys/fs/cgroup/cpu,cpuacct rw shared:14 master:2 - cgroup cgroup rw,cpu,cpuacct\n";
    const testdata::CgroupMount mount = testdata::cgroup_v1_mount(mountinfo, "cpu");
    EXPECT_EQ(mount.point, "/sys/fs/cgroup/cpu,cpuacct");
    EXPECT_EQ(mount.root, "/docker/0123abcd");
    const testdata::CgroupMount none = testdata::cgroup_v1_mount("25 30 0:23 / /sys rw - sysfs sysfs rw\n", "cpu");
    EXPECT_EQ(none.point, "/sys/fs/cgroup/cpu");
    EXPECT_EQ(none.root, "/");

    using Folders = std::vector<std::string>;
    EXPECT_EQ(testdata::cgroup_folders(mount, "/docker/0123abcd"), Folders{"/sys/fs/cgroup/cpu,cpuacct"});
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
    EXPECT_LE(testdata::usable_processors(), static_cast<unsigned>(CPU_COUNT(&before)));
    int first = 0;
    while (!CPU_ISSET(first, &before)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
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

#ifdef __linux__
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
