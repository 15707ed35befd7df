// The rule by which each tool chooses among its kernel sets, given what
// the processor offers, and its choice on this processor.
#ifndef TESTDATA_KERNEL_CHOICE_HPP
#define TESTDATA_KERNEL_CHOICE_HPP

#include "cpu_features.hpp"
#include "instruction_sets.hpp"

#include <span>

namespace testdata {

// The last of `sets` (ordered from the plain one to the fastest) whose
// `wants` the processor offers; the first, which wants nothing, else. A
// set wants more than it needs to run where it is slow on some processors
// that run it.
template <class Set> const Set& last_wanted(std::span<const Set> sets, Features offered) noexcept
{
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
        if (offers(offered, set->wants)) {
            return *set;
        }
    }
    return sets.front();
}

// The set chosen on this processor, worked out on the first call: a tool
// has one list of sets of its own type.
template <class Set> const Set& chosen_here(std::span<const Set> sets) noexcept
{
    static const Set& chosen = last_wanted(sets, processor_features());
    return chosen;
}

} // namespace testdata

#endif
