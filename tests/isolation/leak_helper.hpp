// A planted leak for tests/isolation/planted_leak.sh: a baseline helper
// that a kernel file wrongly includes inside its target region.
#ifndef TESTDATA_TESTS_LEAK_HELPER_HPP
#define TESTDATA_TESTS_LEAK_HELPER_HPP

#include <cstdint>

namespace testdata::fixture {

// Variable shifts: BMI2 has its own instructions for them.
inline std::uint64_t shifted_sum(const std::uint64_t* words, unsigned count, unsigned by)
{
    std::uint64_t sum = 0;
    for (unsigned k = 0; k < count; ++k) {
        sum += words[k] << by >> (by / 2);
    }
    return sum;
}

} // namespace testdata::fixture

#endif
