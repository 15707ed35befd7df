// The kernel sets a test can run on this processor, with a note of each it
// cannot; and the checks that a run under a named processor model ran and
// chose what that model should.
#ifndef TESTDATA_TESTS_KERNEL_SETS_HPP
#define TESTDATA_TESTS_KERNEL_SETS_HPP

#include "cpu_features.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A processor's features, and the kernel set a tool should choose on it.
struct ChoiceCase {
    testdata::Features offered;
    std::string_view chosen;
};

// Each case against the tool's choice for its features.
template <class Choose> void expect_choices(std::span<const ChoiceCase> cases, Choose choose)
{
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(choose(c.offered).name, c.chosen) << std::hex << "features 0x" << c.offered;
    }
}

// Whether a list of words separated by blanks holds `word`.
inline bool lists(const std::string& words, std::string_view word)
{
    std::istringstream in(words);
    for (std::string each; in >> each;) {
        if (each == word) {
            return true;
        }
    }
    return false;
}

// Whether TESTDATA_ONLY_SETS, where set, leaves the set out: a run on a
// slow emulator takes only the sets it is there for.
inline bool left_out(std::string_view name)
{
    const std::optional<std::string> only = environment("TESTDATA_ONLY_SETS");
    return only && !lists(*only, name);
}

// The sets this processor runs; prints the others as skipped, so that a
// run shows what it did not check. Where TESTDATA_EXPECT_RUNNABLE lists
// the sets a processor model runs, a set outside the list that runs, or
// one in it that does not, fails the test.
template <class Set> std::vector<Set> runnable_sets(std::span<const Set> sets)
{
    const std::optional<std::string> expected = environment("TESTDATA_EXPECT_RUNNABLE");
    std::vector<Set> runnable;
    for (const Set& set : sets) {
        const bool runs = testdata::runs_here(set.needs);
        if (expected) {
            EXPECT_EQ(runs, lists(*expected, set.name))
                << "kernel set " << set.name << (runs ? " runs" : " does not run")
                << " on this processor, against TESTDATA_EXPECT_RUNNABLE=" << *expected;
        }
        if (runs && !left_out(set.name)) {
            runnable.push_back(set);
        } else if (runs) {
            std::cout << "[ SKIPPED  ] kernel set " << set.name << ": not in TESTDATA_ONLY_SETS\n";
        } else {
            std::cout << "[ SKIPPED  ] kernel set " << set.name << ": not on this processor\n";
        }
    }
    return runnable;
}

// States the set a tool chooses on this processor; where
// TESTDATA_EXPECT_CHOSEN names one for the tool ("perturb:sse2
// generate:avx2"), another choice fails the test.
inline void expect_chosen(std::string_view tool, std::string_view chosen)
{
    std::cout << "[ KERNELS  ] " << tool << " chooses " << chosen << '\n';
    const std::optional<std::string> expected = environment("TESTDATA_EXPECT_CHOSEN");
    if (!expected) {
        return;
    }
    std::istringstream in(*expected);
    for (std::string each; in >> each;) {
        if (each.rfind(std::string(tool) + ':', 0) == 0) {
            EXPECT_EQ(chosen, each.substr(tool.size() + 1)) << tool << "'s choice on this processor";
            return;
        }
    }
    ADD_FAILURE() << "TESTDATA_EXPECT_CHOSEN=" << *expected << " names no set for " << tool;
}

} // namespace test_support

#endif
