// The vector instruction sets that a build may use without asking the
// processor: SSE2 is part of every x86-64.
#ifndef TESTDATA_SIMD_HPP
#define TESTDATA_SIMD_HPP

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TESTDATA_HAVE_SSE2 1
#endif

#endif
