// A planted leak: an AVX2 kernel file that includes a baseline helper after
// its target region opens, so the helper's out-of-line copy is AVX2 code.
#include "instruction_sets.hpp"

#include <cstdint>

TESTDATA_TARGET_REGION(TESTDATA_TARGET_avx2)
#include "leak_helper.hpp"

namespace testdata::fixture::avx2 {

std::uint64_t kernel(const std::uint64_t* words, unsigned count)
{
    return shifted_sum(words, count, 3);
}

} // namespace testdata::fixture::avx2
TESTDATA_END_TARGET_REGION
