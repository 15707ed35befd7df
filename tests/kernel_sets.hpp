// The kernel sets a test can run on this processor, with a note of each it
// cannot.
#ifndef TESTDATA_TESTS_KERNEL_SETS_HPP
#define TESTDATA_TESTS_KERNEL_SETS_HPP

#include <iostream>
#include <span>
#include <vector>

namespace test_support {

// The sets this processor runs; prints the others as skipped, once per
// call, so that a run shows what it did not check.
template <class Set> std::vector<Set> runnable_sets(std::span<const Set> sets)
{
    std::vector<Set> runnable;
    for (const Set& set : sets) {
        if (set.runnable) {
            runnable.push_back(set);
        } else {
            std::cout << "[ SKIPPED  ] kernel set " << set.name << ": not on this processor\n";
        }
    }
    return runnable;
}

} // namespace test_support

#endif
