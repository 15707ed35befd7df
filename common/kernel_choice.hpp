// The kernel sets of a tool: what the choice reads of each, the table the
// tool's one list of sets gives, the rule by which it chooses among them,
// and its choice on this processor.
#ifndef TESTDATA_KERNEL_CHOICE_HPP
#define TESTDATA_KERNEL_CHOICE_HPP

#include "cpu_features.hpp"
#include "instruction_sets.hpp"

#include <array>
#include <span>
#include <string_view>

namespace testdata {

// What the choice reads of a set, the same in both tools; each tool's
// KernelSet adds its forms.
struct KernelSetInfo {
    std::string_view name;     // the set's namespace and unit, kernels/<name>.cpp
    Features needs = 0;        // what a processor must offer to run it
    Features wants = 0;        // beyond that, to have it chosen
    bool uses_deposit = false; // its forms use BMI2's bit deposit
};

// What a processor must offer to have `set` chosen: a set wants more than
// it needs to run where it is slow on some processors that run it. A set
// that uses the bit deposit wants it fast, which AMD processors before Zen
// 3 do not have.
constexpr Features wanted_by(const KernelSetInfo& set) noexcept
{
    return set.needs | set.wants | (set.uses_deposit ? feature::fast_deposit : Features{0});
}

// The last of `sets` (ordered from the plain one to the fastest) that the
// processor offers all that it wants; the first, which wants nothing, else.
template <class Set> const Set& last_wanted(std::span<const Set> sets, Features offered) noexcept
{
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
        if (offers(offered, wanted_by(*set))) {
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

// A tool's table of kernel sets from its one list, `list(set)`, which names
// each set by `set(name)`, one line a set, from the plain one to the
// fastest: the set `name` is the unit kernels/<name>.cpp, which defines its
// entry name_kernel_set(). In the tool's kernels header, inside its
// namespace and after its KernelSet: each set's entry, kernel_sets() and
// chosen_kernels(), the set chosen on this processor.
#define TESTDATA_KERNEL_SET_DECLARATION(name) const KernelSet& name##_kernel_set() noexcept;
#define TESTDATA_DECLARE_KERNEL_TABLE(list)                                                                            \
    list(TESTDATA_KERNEL_SET_DECLARATION) std::span<const KernelSet> kernel_sets() noexcept;                           \
    inline const KernelSet& chosen_kernels() noexcept                                                                  \
    {                                                                                                                  \
        return ::testdata::chosen_here(kernel_sets());                                                                 \
    }

// In the tool's list unit, inside its namespace: kernel_sets().
#define TESTDATA_KERNEL_TABLE_ROW(name) name##_kernel_set(),
#define TESTDATA_DEFINE_KERNEL_TABLE(list)                                                                             \
    std::span<const KernelSet> kernel_sets() noexcept                                                                  \
    {                                                                                                                  \
        static const auto sets = std::to_array<KernelSet>({list(TESTDATA_KERNEL_TABLE_ROW)});                          \
        return sets;                                                                                                   \
    }

#endif
