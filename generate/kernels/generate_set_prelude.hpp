// What generate's kernel sets and the pieces they share need, included by
// each set's unit before anything else: a piece is included inside its
// set's namespace, where no header can be, so it relies on these alone.
#ifndef TESTDATA_GENERATE_SET_PRELUDE_HPP
#define TESTDATA_GENERATE_SET_PRELUDE_HPP

#include "build_target.hpp"
#include "generate_kernels.hpp"
#include "instruction_sets.hpp"
#include "kernels/random_lanes.hpp"
#include "lines/line_pairs.hpp"
#include "lines/line_table.hpp"
#include "random_source.hpp"
#include "window/slot_window.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(TESTDATA_X86_64)
#include <immintrin.h>
#elif defined(TESTDATA_AARCH64)
#include <arm_neon.h>
#endif

#ifdef TESTDATA_X86_64
namespace testdata::generate {

// The table entry of a set that brings a selection of its own and takes
// the SSE4.1 set's value draws and the SSE2 set's pair writer: it needs
// what the SSE4.1 set needs as well as its own target (`own.needs`).
inline KernelSet selection_set(KernelSetInfo own, SlotChooser choose_slots) noexcept
{
    const KernelSet& sse41 = sse41_kernel_set();
    own.needs |= sse41.needs;
    return {own, choose_slots, sse41.draw_values, sse2_kernel_set().put_pairs};
}

} // namespace testdata::generate

// The entry of such a set, after kernel_set_end.hpp.
#define TESTDATA_SELECTION_SET_ENTRY(wants, uses_deposit)                                                              \
    TESTDATA_KERNEL_SET_ENTRY                                                                                          \
    {                                                                                                                  \
        static const KernelSet set =                                                                                   \
            selection_set({TESTDATA_KERNEL_SET_NAME, this_set::target, wants, uses_deposit}, this_set::choose_slots);  \
        return set;                                                                                                    \
    }
#endif

// The tool whose namespace holds the sets, for kernel_set_begin.hpp.
#define TESTDATA_KERNEL_TOOL generate

#endif
