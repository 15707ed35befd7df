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
#ifdef TESTDATA_X86_64
#include <immintrin.h>
#endif

// The tool whose namespace holds the sets, for kernel_set_begin.hpp.
#define TESTDATA_KERNEL_TOOL generate

#endif
