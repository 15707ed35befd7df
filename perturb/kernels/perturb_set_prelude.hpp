// What perturb's kernel sets and the pieces they share need, included by
// each set's unit before anything else: a piece is included inside its
// set's namespace, where no header can be, so it relies on these alone.
#ifndef TESTDATA_PERTURB_SET_PRELUDE_HPP
#define TESTDATA_PERTURB_SET_PRELUDE_HPP

#include "build_target.hpp"
#include "instruction_sets.hpp"
#include "kernels/random_lanes.hpp"
#include "perturb_kernels.hpp"
#include "pieces/quick_number.hpp"
#include "random_source.hpp"
#include "rule/value_rule.hpp"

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

// The tool whose namespace holds the sets, for kernel_set_begin.hpp.
#define TESTDATA_KERNEL_TOOL perturb

#endif
