// What the processor offers beyond the x86-64 baseline, asked at run time,
// for code that has a faster form where an instruction set is there.
#ifndef TESTDATA_CPU_FEATURES_HPP
#define TESTDATA_CPU_FEATURES_HPP

// BMI2 (bit deposit, shifts by any register) and SSE4.1 (32-bit vector
// products) in code built for any x86-64: GCC and clang compile a function
// marked TESTDATA_TARGET_BMI2 or TESTDATA_TARGET_SSE41 for it, to be called
// only where bmi2() or sse41() says so; MSVC takes the intrinsics anywhere.
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define TESTDATA_HAVE_BMI2 1
#if defined(__GNUC__) || defined(__clang__)
#define TESTDATA_TARGET_BMI2 __attribute__((target("bmi,bmi2")))
#define TESTDATA_TARGET_SSE41 __attribute__((target("sse4.1")))
#else
#define TESTDATA_TARGET_BMI2
#define TESTDATA_TARGET_SSE41
#endif
#endif

// For the body such a function shares with its baseline twin: it must be
// inlined into each, or the compiler keeps one baseline copy for both.
#if defined(__GNUC__) || defined(__clang__)
#define TESTDATA_INLINE_BODY __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define TESTDATA_INLINE_BODY __forceinline
#else
#define TESTDATA_INLINE_BODY inline
#endif

namespace testdata {

// Whether this processor has BMI2 (and BMI1, which every BMI2 processor
// has).
bool bmi2() noexcept;

// Whether this processor has SSE4.1.
bool sse41() noexcept;

// Whether it also runs BMI2's bit deposit in a few cycles: AMD processors
// before Zen 3 (family 19h) decode it into a loop of hundreds of cycles.
bool fast_bit_deposit() noexcept;

} // namespace testdata

#endif
