// The run over a folder's series, side by side on the team against one
// thread in order: the same copies, reports, messages, status and draws,
// whatever the folder holds and wherever the run ends.
#include "kernels/perturb_kernels.hpp"
#include "series/series_run.hpp"

#include "model.hpp"
#include "tool_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace testdata;
using tool_runner::write_file;

namespace {

std::string input_name(int n)
{
    return perturb::test_file_name(n);
}

// A test of `d` values a row, from `seed`.
std::string test_input(int d, std::uint32_t seed)
{
    model::Lcg rng{seed};
    std::string text = std::to_string(d) + "\n";
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < d; ++i) {
            text += (i != 0 ? " " : "") + std::to_string(rng.next() % 2100 - 100);
        }
        text += "\n";
    }
    return text;
}

struct SeriesOutcome {
    int status = -1;
    std::string report;
    std::string errors;
    std::map<std::string, std::string> folder; // every file, _private's too
    std::uint32_t state_after = 0;

    bool operator==(const SeriesOutcome&) const = default;
};

// Runs the series in a fresh folder that `fill` makes, from the current
// folder, as the tool does.
SeriesOutcome run_series(const std::function<void(const fs::path&)>& fill, perturb::SeriesSharing sharing)
{
    const tool_runner::TempDir dir;
    fill(dir.path());
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    SeriesOutcome outcome;
    RandomSource rng;
    rng.seed(20261221);
    std::ostringstream report;
    std::ostringstream errors;
    outcome.status = perturb::run(rng, report, errors, perturb::chosen_kernels(), sharing);
    fs::current_path(before);
    outcome.report = report.str();
    outcome.errors = errors.str();
    outcome.folder = tool_runner::snapshot(dir.path());
    outcome.state_after = rng.state();
    return outcome;
}

void add_tests(const fs::path& dir, const std::vector<std::string>& inputs, int first = 1)
{
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        write_file(dir / input_name(first + static_cast<int>(i)), inputs[i]);
    }
}

struct SeriesCase {
    const char* name;
    std::function<void(const fs::path&)> fill;
};

std::vector<SeriesCase> series_cases()
{
    const auto with_private = [](const std::function<void(const fs::path&)>& fill) {
        return [fill](const fs::path& dir) {
            fs::create_directory(dir / "_private");
            fill(dir);
        };
    };
    return {
        {"one test", with_private([](const fs::path& dir) { add_tests(dir, {test_input(3000, 1)}); })},
        {"two tests", with_private([](const fs::path& dir) {
             add_tests(dir, {test_input(3000, 1), test_input(5, 2)});
         })},
        {"64 tests of mixed sizes", with_private([](const fs::path& dir) {
             std::vector<std::string> inputs;
             for (int n = 1; n <= 64; ++n) {
                 inputs.push_back(test_input(n % 5 == 0 ? 20'000 : n * 37, static_cast<std::uint32_t>(n)));
             }
             add_tests(dir, inputs);
         })},
        {"200 small tests, old copies replaced", with_private([](const fs::path& dir) {
             std::vector<std::string> inputs;
             for (int n = 1; n <= 200; ++n) {
                 inputs.push_back(test_input(n % 7, static_cast<std::uint32_t>(n)));
                 write_file(dir / "_private" / input_name(n), "old\n");
             }
             add_tests(dir, inputs);
         })},
        // A copy of more than a megabyte, whose disk writes the team
        // starts, and a small one replace old copies, whose pages it gives
        // back.
        {"copies replace old ones", with_private([](const fs::path& dir) {
             add_tests(dir, {test_input(200'000, 1), test_input(90, 2), test_input(60, 3)});
             write_file(dir / "_private" / input_name(1), test_input(30'000, 4));
             write_file(dir / "_private" / input_name(3), "old\n");
         })},
        {"a gap ends the series", with_private([](const fs::path& dir) {
             add_tests(dir, {test_input(100, 1), test_input(200, 2), test_input(300, 3)});
             add_tests(dir, {test_input(100, 5)}, 5);
         })},
        // Bad counts fall back on the last count read; every bad test
        // makes its draws, and the good ones after it take theirs in turn.
        {"bad tests among good ones", with_private([](const fs::path& dir) {
             add_tests(dir, {test_input(400, 1), "abc\n", test_input(30, 3), "3\n1 x 3\n4 5 6\n", "",
                             "2 1 99999999999 3 4\n", test_input(2000, 7), "5 1 2 3\n", "-4\n",
                             std::string("\xEF\xBB\xBF") + "2 1 2 3 4\n", test_input(10, 11)});
             write_file(dir / "_private" / input_name(2), "kept\n");
         })},
        {"an input that is a folder, and one that cannot be read", with_private([](const fs::path& dir) {
             add_tests(dir, {test_input(50, 1), test_input(60, 2)});
             fs::create_directory(dir / input_name(3));
             add_tests(dir, {test_input(70, 4)}, 4);
#ifndef _WIN32
             fs::create_symlink("nowhere", dir / input_name(5));
#else
             fs::create_directory(dir / input_name(5));
#endif
             add_tests(dir, {test_input(80, 6)}, 6);
         })},
        {"no _private",
         [](const fs::path& dir) {
             add_tests(dir, {test_input(100, 1), test_input(100, 2)});
         }},
        // The run ends at test 5, whose copy cannot be made: the copies
        // before it stay, none after it is made, no temporary file is left.
        {"a copy that cannot be made ends the run", with_private([](const fs::path& dir) {
             std::vector<std::string> inputs;
             for (int n = 1; n <= 12; ++n) {
                 inputs.push_back(test_input(500 * n, static_cast<std::uint32_t>(n)));
             }
             add_tests(dir, inputs);
             fs::create_directory(dir / "_private" / input_name(5));
             write_file(dir / "_private" / input_name(7), "old copy 7\n");
         })},
    };
}

TEST(PerturbSeries, SideBySideGivesTheOneThreadRun)
{
    for (const SeriesCase& series : series_cases()) {
        const SeriesOutcome alone = run_series(series.fill, {.team_from_bytes = ~std::uint64_t{0}, .processors = 1});
        for (const unsigned processors : {2U, 4U, 15U}) {
            // Whole tests side by side, and every test in tiny parts.
            for (const std::uint64_t parts_from : {~std::uint64_t{0}, std::uint64_t{0}}) {
                const SeriesOutcome shared = run_series(
                    series.fill,
                    {.team_from_bytes = 0, .processors = processors, .parts_from_bytes = parts_from, .part_bytes = 97});
                const std::string where = std::string(series.name) + ", " + std::to_string(processors) + " processors" +
                                          (parts_from == 0 ? ", in parts" : "");
                EXPECT_EQ(shared.status, alone.status) << where;
                EXPECT_EQ(shared.report, alone.report) << where;
                EXPECT_EQ(shared.errors, alone.errors) << where;
                EXPECT_TRUE(shared.folder == alone.folder) << where;
                EXPECT_EQ(shared.state_after, alone.state_after) << where;
            }
        }
    }
}

// The one-thread run against the model of the draw order: each test's
// copy is the one that the counts before it give.
TEST(PerturbSeries, EveryTestTakesTheDrawsOfItsCount)
{
    const std::vector<std::string> inputs{
        test_input(400, 1), "abc\n", test_input(30, 3), "3\n1 x 3\n4 5 6\n", "", "5 1 2 3\n", test_input(20, 7)};
    const SeriesOutcome outcome = run_series(
        [&](const fs::path& dir) {
            fs::create_directory(dir / "_private");
            add_tests(dir, inputs);
        },
        {.team_from_bytes = 0, .processors = 4});
    const std::vector<std::string> expected = model::perturb_series(inputs, 20261221);
    EXPECT_EQ(outcome.status, 1);
    for (const int n : {1, 3, 7}) {
        const std::string copy = "_private/" + input_name(n);
        ASSERT_TRUE(outcome.folder.contains(copy)) << copy;
        EXPECT_EQ(outcome.folder.at(copy), tool_runner::native(expected[static_cast<std::size_t>(n - 1)])) << copy;
    }
    EXPECT_EQ(outcome.folder.size(), inputs.size() + 4) << "the inputs, _private and three copies";
}

// The cases' outcomes that say the cases show what they are meant to.
TEST(PerturbSeries, CasesEndWhereTheyShould)
{
    const auto cases = series_cases();
    const auto outcome_of = [&](const std::string& name) {
        for (const SeriesCase& series : cases) {
            if (series.name == name) {
                return run_series(series.fill, {.team_from_bytes = 0, .processors = 4});
            }
        }
        ADD_FAILURE() << name;
        return SeriesOutcome{};
    };
    const SeriesOutcome ended = outcome_of("a copy that cannot be made ends the run");
    EXPECT_EQ(ended.status, 1);
    // The report and messages as the series writes them to its streams.
    const std::string copy_5 = (fs::path("_private") / input_name(5)).string();
    EXPECT_EQ(ended.report,
              "Test input.01.txt ok!\nTest input.02.txt ok!\nTest input.03.txt ok!\nTest input.04.txt ok!\n");
    EXPECT_EQ(ended.errors, "perturb: " + copy_5 + ": Is a directory\n");
    std::size_t copies = 0;
    for (const auto& [path, text] : ended.folder) {
        copies += path.starts_with("_private/") ? 1 : 0;
    }
    EXPECT_EQ(copies, 6U) << "copies 1 to 4, the folder at 5 and the old copy 7, nothing else";
    EXPECT_EQ(ended.folder.at("_private/input.07.txt"), "old copy 7\n");

    const SeriesOutcome gap = outcome_of("a gap ends the series");
    EXPECT_EQ(gap.status, 0);
    EXPECT_FALSE(gap.folder.contains("_private/input.05.txt"));

    const SeriesOutcome missing = outcome_of("no _private");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.report, "");
    EXPECT_EQ(missing.errors, "perturb: " + (fs::path("_private") / input_name(1)).string() +
                                  ": No such file or directory (the folder _private must exist; perturb never creates "
                                  "it)\n");
}

} // namespace
