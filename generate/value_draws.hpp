// The values of the listing's slots, drawn many at a time: in interleaved
// chains of plain arithmetic, or in vector lanes where SSE2 is there (with
// SSE4.1's products where the processor has them).
#ifndef TESTDATA_VALUE_DRAWS_HPP
#define TESTDATA_VALUE_DRAWS_HPP

#include "cpu_features.hpp"
#include "random_source.hpp"
#include "simd.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::generate {

// values[k] = (the draw % 101) << shift for the next `count` draws, in
// order; rng ends as if it had made them one by one. The shift (up to 8)
// turns a value into the byte offset of its entry in a table.
void draw_values_lanes(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;

#ifdef TESTDATA_HAVE_SSE2
void draw_values_sse2(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;
// The same with SSE4.1's products; only where testdata::sse41() says so.
void draw_values_sse41(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;
#endif

inline void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
#ifdef TESTDATA_HAVE_SSE2
    static const bool sse41 = testdata::sse41();
    if (sse41) {
        draw_values_sse41(rng, values, count, shift);
        return;
    }
    draw_values_sse2(rng, values, count, shift);
#else
    draw_values_lanes(rng, values, count, shift);
#endif
}

} // namespace testdata::generate

#endif
