// The value draws in SSE2 lanes, built for SSE4.1, whose pmulld is the
// 32-bit product.
#include "kernels/value_draws.hpp"

#include "kernels/value_draws_x86.hpp"

#include <smmintrin.h>

namespace testdata::generate::sse41 {

namespace {

struct Product {
    static __m128i low32(__m128i lanes, __m128i factor) noexcept { return _mm_mullo_epi32(lanes, factor); }
};

} // namespace

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_values_x86<Product>(rng, values, count, shift);
}

} // namespace testdata::generate::sse41
