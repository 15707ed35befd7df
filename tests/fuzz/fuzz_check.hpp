// The fuzzers' one check: a broken expectation aborts with its reason, so
// that libFuzzer saves the input that broke it.
#ifndef TESTDATA_TESTS_FUZZ_CHECK_HPP
#define TESTDATA_TESTS_FUZZ_CHECK_HPP

#include <cstdio>
#include <cstdlib>

inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

#endif
