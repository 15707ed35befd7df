// generate's kernels: the selection, the value draws and the pair writer in
// each form this build has, and the one choice among them for this
// processor.
#ifndef TESTDATA_GENERATE_KERNELS_HPP
#define TESTDATA_GENERATE_KERNELS_HPP

#include "instruction_sets.hpp"
#include "kernels/choose_slots.hpp"
#include "kernels/line_pairs.hpp"
#include "kernels/value_draws.hpp"

#include <span>
#include <string_view>

namespace testdata::generate {

// One form of every kernel, each for the instruction sets the set is
// named for. The selection is called once a run, the others once per 1,024
// slots, so the indirect calls cost nothing that shows.
struct KernelSet {
    std::string_view name;
    Features needs; // what a processor must offer to run it
    Features wants; // and to have it chosen
    SlotChooser choose_slots;
    ValueDraws draw_values;
    PairWriter put_pairs;
};

// Every set this build has, from the plain one to the fastest.
std::span<const KernelSet> kernel_sets() noexcept;

// The set chosen on a processor that offers `offered`.
const KernelSet& choose_kernels(Features offered) noexcept;

// The set chosen on this processor, on the first call.
const KernelSet& chosen_kernels() noexcept;

} // namespace testdata::generate

#endif
