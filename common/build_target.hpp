// What a build may assume of the processor without asking it: x86-64,
// whose baseline includes SSE2; aarch64, whose baseline includes NEON; or
// nothing beyond plain C++.
#ifndef TESTDATA_BUILD_TARGET_HPP
#define TESTDATA_BUILD_TARGET_HPP

// Every #if on the processor tests one of these names. A build for any
// other processor compiles the plain form of every kernel and nothing else.
#if defined(__x86_64__) || defined(_M_X64)
#define TESTDATA_X86_64 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#define TESTDATA_AARCH64 1
#endif

// Their argument in a build for that processor, nothing in any other: for
// the lines of a list, such as a tool's kernel sets.
#ifdef TESTDATA_X86_64
#define TESTDATA_ON_X86_64(...) __VA_ARGS__
#else
#define TESTDATA_ON_X86_64(...)
#endif
#ifdef TESTDATA_AARCH64
#define TESTDATA_ON_AARCH64(...) __VA_ARGS__
#else
#define TESTDATA_ON_AARCH64(...)
#endif

#endif
