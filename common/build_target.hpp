// What a build may assume of the processor without asking it: x86-64,
// whose baseline includes SSE2, or nothing beyond plain C++.
#ifndef TESTDATA_BUILD_TARGET_HPP
#define TESTDATA_BUILD_TARGET_HPP

// Every #if on the instruction set tests this one name. A build for any
// other processor compiles the plain form of every kernel and nothing else.
#if defined(__x86_64__) || defined(_M_X64)
#define TESTDATA_X86_64 1
#endif

#endif
