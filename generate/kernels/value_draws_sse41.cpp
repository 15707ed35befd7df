// The value draws in SSE2 lanes, built for SSE4.1, whose pmulld is the
// 32-bit product.
#include "value_draws.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "instruction_sets.hpp"
#include "random_lanes.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
#include <smmintrin.h>

TESTDATA_TARGET_REGION(TESTDATA_TARGET_SSE41)
namespace testdata::generate::sse41 {

#include "random_lanes_sse2.hpp"
#include "value_lanes_sse2.hpp"

namespace {

struct Product {
    static __m128i low32(__m128i lanes, __m128i factor) noexcept { return _mm_mullo_epi32(lanes, factor); }
};

} // namespace

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_value_lanes<Product>(rng, values, count, shift);
}

} // namespace testdata::generate::sse41
TESTDATA_END_TARGET_REGION
#endif
