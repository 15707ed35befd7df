// The value draws in SSE2 lanes, the body of the x86-64 forms, each of
// which brings its 32-bit product. Included by each of them inside its
// set's namespace and target region, after random_lanes_sse2.hpp,
// lane_groups_generic.hpp and what they need.
#ifndef TESTDATA_VALUE_LANES_SSE2_HPP
#define TESTDATA_VALUE_LANES_SSE2_HPP

// x % 101 for eight 16-bit lanes below 32768. The quotient is
// x * ceil(2^22 / 101) / 2^22, which is exact for every such x: the error
// term x * 24 / (101 * 2^22) stays below 1/101 up to x = 174,700. The tests
// check every x.
inline __m128i remainder_101(__m128i x) noexcept
{
    const __m128i quotient = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(41528))), 6);
    return _mm_sub_epi16(x, _mm_mullo_epi16(quotient, _mm_set1_epi16(101)));
}

// As plain::draw_values, sixteen draws a step.
template <class Product>
void draw_value_lanes(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
    in_lane_halves<Product>(
        rng, count,
        [&](__m128i draws, std::size_t k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + k), _mm_sll_epi16(remainder_101(draws), by));
        },
        [&](std::size_t k) { values[k] = static_cast<std::uint16_t>(rng.next() % 101 << shift); });
}

#endif
