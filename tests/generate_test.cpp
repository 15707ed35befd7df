// generate's library: the listing against the walk and its examples, the
// arguments, the usage text and write failures.
#include "command/generate.hpp"
#include "kernels/generate_kernels.hpp"
#include "lines/line_table.hpp"
#include "window/slot_window.hpp"

#include "kernel_sets.hpp"
#include "model.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using testdata::RandomSource;
namespace generate = testdata::generate;

namespace {

std::string listing(std::int32_t b, std::int32_t g, std::uint32_t seed,
                    const generate::KernelSet& kernels = generate::chosen_kernels(),
                    const generate::WorkPlan& plan = {})
{
    RandomSource rng;
    rng.seed(seed);
    std::ostringstream out;
    EXPECT_FALSE(generate::write_listing({b, g}, rng, out, kernels, plan).failed);
    // The source stands past every draw, on either path.
    RandomSource past;
    past.seed(seed);
    past.discard(static_cast<std::uint64_t>(std::max(b, 0)) + static_cast<std::uint64_t>(b + g));
    EXPECT_EQ(rng.state(), past.state()) << "B " << b << " G " << g;
    return out.str();
}

// Empty when the listings are the same, else the first line where they
// part: gtest's own diff of two long listings runs out of memory.
std::string first_difference(const std::string& got, const std::string& want)
{
    if (got == want) {
        return {};
    }
    std::istringstream got_lines(got);
    std::istringstream want_lines(want);
    std::string a;
    std::string b;
    for (std::size_t line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(got_lines, a));
        const bool more_wanted = static_cast<bool>(std::getline(want_lines, b));
        if (!more && !more_wanted) {
            return "the line feed at the end";
        }
        if (more != more_wanted || a != b) {
            std::ostringstream where;
            where << "line " << line << ": \"" << a << "\" for \"" << b << '"';
            return where.str();
        }
    }
}

} // namespace

TEST(GenerateListing, SeedOneExample)
{
    EXPECT_EQ(listing(2, 3, 1), "5\nG 172\nB 138\nG 180\nG 169\nB 165\n");
    EXPECT_EQ(listing(0, 0, 1), "0\n");
}

TEST(GenerateListing, NegativeBGivesOnlyKindGWithoutSelectionDraws)
{
    // No selection draw: the values are the first three draws.
    EXPECT_EQ(listing(-2, 5, 1), model::generate_listing(0, 3, 1));
}

// Every kernel set's listing against the walk, over small counts of every
// shape and over counts that reach past the 32768-slot window: B above
// 32768, G = 0, fewer than 32768 slots of kind G left in the last steps, a
// window that slides far enough to be compacted, and the pair table's
// threshold of 100,000 slots of kind G past the window, with odd tails.
TEST(GenerateListing, MatchesTheWalk)
{
    const std::vector<generate::KernelSet> sets = test_support::runnable_sets(generate::kernel_sets());
    for (std::int32_t b = 0; b <= 7; ++b) {
        for (std::int32_t g = 0; g <= 7; ++g) {
            for (std::uint32_t seed = 0; seed < 20; ++seed) {
                const std::string walk = model::generate_listing(b, g, seed);
                for (const generate::KernelSet& kernels : sets) {
                    ASSERT_EQ(listing(b, g, seed, kernels), walk)
                        << kernels.name << ": B " << b << " G " << g << " seed " << seed;
                }
            }
        }
    }
    struct Case {
        std::int32_t b, g;
    };
    const std::vector<Case> cases{{1, 100'000},    {500, 40'000},    {33'000, 0},  {33'000, 5},
                                  {33'000, 2'000}, {40'000, 40'000}, {1, 150'001}, {0, 132'767},
                                  {0, 132'768},    {0, 132'769},     {1, 132'768}, {1, 132'770}};
    for (const auto& c : cases) {
        for (const std::uint32_t seed : {1U, 1'766'000'000U}) {
            const std::string walk = model::generate_listing(c.b, c.g, seed);
            for (const generate::KernelSet& kernels : sets) {
                ASSERT_EQ(first_difference(listing(c.b, c.g, seed, kernels), walk), "")
                    << kernels.name << ": B " << c.b << " G " << c.g << " seed " << seed;
            }
        }
    }
}

// The listing on threads, with chunks and blocks forced small, against the
// walk and the one-thread listing: chunks of 1, 2 and 31 steps and at the
// window's size, one step either side; every slot of kind B; no slot of
// kind G; the last chunk reaching past the point where fewer slots than a
// chunk's steps are left of kind G; blocks of one slot, of an odd count
// and larger than the listing; a ring of one. The runs follow each other
// on the pool's threads, each wanting fewer or more than the last.
TEST(GenerateListing, ThreadedListingIsTheOneThreadListing)
{
    struct Case {
        std::int32_t b, g;
        std::int32_t chunk_steps, block_slots;
        unsigned threads;
        std::size_t ring;
        bool walk; // quick enough to hold against the walk
    };
    const std::vector<Case> cases{
        {2, 3, 1, 1, 3, 2, true},
        {0, 0, 1, 1, 2, 1, true},
        {-2, 5, 1, 2, 2, 2, true},
        {7, 0, 2, 3, 2, 1, true},
        {31, 33, 2, 7, 4, 3, true},
        {300, 4'000, 31, 1'000, 3, 4, true},
        {40, 40'000, 1, 4'097, 4, 8, true},
        {40'000, 30'000, 32'768, 1'000, 3, 2, false},
        {40'000, 30'000, 32'769, 50'000, 2, 1, false},
        {70'000, 5'000, 32'768, 65'536, 4, 4, false},
        {65'536, 0, 31, 999, 3, 2, false},
        {0, 150'001, 1, 4'096, 5, 3, false},
        {33'000, 150'000, 1'000, 5'000, 6, 12, false},
    };
    const std::vector<generate::KernelSet> sets = test_support::runnable_sets(generate::kernel_sets());
    for (const auto& c : cases) {
        const std::uint32_t seed = 1'766'000'000U + static_cast<std::uint32_t>(c.b);
        // A negative B chooses nothing: the walk of B = 0 among N slots.
        const std::string want = !c.walk   ? listing(c.b, c.g, seed, generate::plain_kernel_set())
                                 : c.b < 0 ? model::generate_listing(0, c.b + c.g, seed)
                                           : model::generate_listing(c.b, c.g, seed);
        const generate::WorkPlan plan{c.threads, c.chunk_steps, c.block_slots, c.ring};
        for (const generate::KernelSet& kernels : sets) {
            ASSERT_EQ(first_difference(listing(c.b, c.g, seed, kernels, plan), want), "")
                << kernels.name << ": B " << c.b << " G " << c.g << ", chunks of " << c.chunk_steps << ", blocks of "
                << c.block_slots;
        }
    }
}

// Whatever the counts and the machine, a plan keeps the team within its
// memory budget, and leaves one processor, or a small run, to one thread.
TEST(GenerateListing, WorkPlans)
{
    struct Counts {
        std::int32_t b, n;
    };
    const std::vector<Counts> counts{{0, 0},
                                     {2, 5},
                                     {65'536, 65'536},
                                     {1'000'000, 2'000'000},
                                     {0, 20'000'000},
                                     {100'000'000, 200'000'000},
                                     {0, 2'147'483'647},
                                     {-5, 2'147'483'647},
                                     {2'147'483'647, 2'147'483'647},
                                     {1, 2'147'483'647}};
    for (const auto& c : counts) {
        for (const unsigned processors : {1U, 2U, 4U, 15U, 64U, 1'024U, 4'096U}) {
            const generate::WorkPlan plan = generate::plan_work(c.b, c.n, processors);
            ASSERT_LE(plan.threads, processors);
            // Where a team cannot pay, the tool does not count the
            // processors.
            if (processors == 1 || c.n < 100'000 || !generate::team_may_pay(c.b, c.n)) {
                EXPECT_EQ(plan.threads, 1U) << c.b << ' ' << c.n << " on " << processors;
            }
            if (plan.threads == 1) {
                continue;
            }
            EXPECT_GE(plan.chunk_steps, 1);
            EXPECT_GE(plan.block_slots, 1);
            EXPECT_GE(plan.ring, 1U);
            const generate::TeamLayout layout = generate::lay_out_team(plan, c.b, c.n);
            EXPECT_LE(layout.bytes, generate::team_memory_budget) << c.b << ' ' << c.n << " on " << processors;
            // The memory the windows and the blocks share holds either.
            EXPECT_GE(layout.arena_entries * sizeof(std::int32_t),
                      std::max(layout.windows * generate::SlotWindow::capacity * sizeof(std::int32_t),
                               plan.ring * layout.block_room));
        }
    }
    EXPECT_GE(generate::plan_work(10'000'000, 20'000'000, 4).threads, 2U);
    EXPECT_FALSE(generate::team_may_pay(65'536, 65'536));
    EXPECT_TRUE(generate::team_may_pay(1'000'000, 2'000'000));
}

TEST(GenerateListing, ExactlyBSlotsOfKindBAndValuesInRange)
{
    const std::string text = listing(300'000, 700'000, 42);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "1000000");
    std::size_t kind_b = 0;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.size(), 5U) << line;
        ASSERT_TRUE(line[0] == 'B' || line[0] == 'G') << line;
        ASSERT_EQ(line[1], ' ');
        const int value = std::stoi(line.substr(2));
        ASSERT_GE(value, 100);
        ASSERT_LE(value, 200);
        kind_b += line[0] == 'B' ? 1 : 0;
    }
    EXPECT_EQ(count, 1'000'000U);
    EXPECT_EQ(kind_b, 300'000U);
}

TEST(GenerateArguments, AcceptsWholeNumbersAndRefusesTheRest)
{
    struct Case {
        std::vector<std::string_view> args;
        bool accepted;
        generate::Counts counts;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"2", "3"}, true, {2, 3}, ""},
        {{" \t+007", "-0"}, true, {7, 0}, ""},
        {{"-2", "5"}, true, {-2, 5}, ""},
        {{"2147483647", "0"}, true, {2147483647, 0}, ""},
        {{"-2147483648", "2147483647"},
         false,
         {},
         "generate: N = B + G = -1 is negative (B = -2147483648, G = 2147483647)\n"},
        {{"5x", "3"}, false, {}, "generate: invalid count B: '5x' is not a whole decimal number\n"},
        {{"ten", "4"}, false, {}, "generate: invalid count B: 'ten' is not a whole decimal number\n"},
        {{"", "1"}, false, {}, "generate: invalid count B: '' is not a whole decimal number\n"},
        {{"1", "2 "}, false, {}, "generate: invalid count G: '2 ' is not a whole decimal number\n"},
        {{"1", "+-2"}, false, {}, "generate: invalid count G: '+-2' is not a whole decimal number\n"},
        {{"1", "\x1b[2J"}, false, {}, "generate: invalid count G: '\\x1b[2J' is not a whole decimal number\n"},
        {{"99999999999", "1"},
         false,
         {},
         "generate: invalid count B: '99999999999' is outside -2147483648 to 2147483647\n"},
        {{"1", "-2147483649"},
         false,
         {},
         "generate: invalid count G: '-2147483649' is outside -2147483648 to 2147483647\n"},
        {{"5", "-2"}, false, {}, "generate: G must not be negative when B is positive (B = 5, G = -2)\n"},
        {{"-5", "-2"}, false, {}, "generate: N = B + G = -7 is negative (B = -5, G = -2)\n"},
        {{"2147483647", "1"},
         false,
         {},
         "generate: N = B + G = 2147483648 is outside -2147483648 to 2147483647 (B = 2147483647, G = 1)\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream errors;
        const generate::Request request = generate::parse_arguments(c.args, errors);
        EXPECT_FALSE(request.usage);
        ASSERT_EQ(request.counts.has_value(), c.accepted) << c.args[0] << ' ' << c.args[1];
        if (c.accepted) {
            EXPECT_EQ(request.counts->b, c.counts.b);
            EXPECT_EQ(request.counts->g, c.counts.g);
        }
        EXPECT_EQ(errors.str(), c.error);
    }
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{}, {"1"}, {"1", "2", "3"}, {"x", "y", "z"}}) {
        std::ostringstream errors;
        const generate::Request request = generate::parse_arguments(args, errors);
        EXPECT_TRUE(request.usage);
        EXPECT_EQ(errors.str(), "");
    }
}

TEST(GenerateUsage, BaseNameAndText)
{
    EXPECT_EQ(generate::base_name("/usr/bin/generate"), "generate");
    EXPECT_EQ(generate::base_name("C:\\tools\\generate.exe"), "generate.exe");
    EXPECT_EQ(generate::base_name("Z:/tools/generate.exe"), "generate.exe");
    EXPECT_EQ(generate::base_name("C:\\tools/bin\\generate.exe"), "generate.exe");
    EXPECT_EQ(generate::base_name("generate"), "generate");
    EXPECT_EQ(generate::base_name("dir\\"), "");

    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(generate::print_usage("gen.exe", out, errors), 1);
    EXPECT_EQ(out.str(), "Usage: \n  gen.exe B G\n    (N = B + G)\n");
    EXPECT_EQ(errors.str(), "");
}

TEST(GenerateListing, WriteFailureStopsAtOnce)
{
    // On one thread and on a team, failing at the first write and later.
    const std::int32_t n = 100'000'000;
    const std::vector<generate::WorkPlan> plans{{}, {4, 1 << 16, 1 << 12, 8}};
    for (const generate::WorkPlan& plan : plans) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{100'000}}) {
            test_support::FullBuffer full(room);
            std::ostream out(&full);
            RandomSource rng;
            rng.seed(5);
            const testdata::WriteResult result =
                generate::write_listing({0, n}, rng, out, generate::chosen_kernels(), plan);
            EXPECT_TRUE(result.failed);
            EXPECT_NE(result.error_number, 0);
            // Only the draws for the lines of the first blocks were made:
            // find where the source stands by matching its next four draws
            // (60 bits).
            std::vector<std::uint32_t> following(4);
            for (auto& draw : following) {
                draw = rng.next();
            }
            model::Lcg reference{5};
            std::int64_t draws = 0;
            for (; draws < n / 10; ++draws) {
                model::Lcg probe = reference;
                bool same = true;
                for (const auto draw : following) {
                    same = same && static_cast<std::uint32_t>(probe.next()) == draw;
                }
                if (same) {
                    break;
                }
                reference.next();
            }
            EXPECT_LT(draws, n / 10) << plan.threads << " threads, room for " << room << " bytes";
        }
    }
}
