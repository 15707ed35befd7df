// The value draws of the listing, many at a time, in each form this build
// has.
#ifndef TESTDATA_VALUE_DRAWS_HPP
#define TESTDATA_VALUE_DRAWS_HPP

#include "build_target.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::generate {

// The value draws of `count` slots as line offsets.
using ValueDraws = void (*)(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;

// Each sets values[k] = (the draw % 101) << shift for the next `count`
// draws, in order, and leaves rng as if it had made them one by one. The
// shift (up to 8) turns a value into the byte offset of its entry in a
// table. In interleaved chains of plain arithmetic; in SSE2 lanes; and in
// those with SSE4.1's 32-bit products.
namespace plain {
void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;
} // namespace plain

#ifdef TESTDATA_X86_64
namespace sse2 {
void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;
} // namespace sse2

namespace sse41 {
void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;
} // namespace sse41
#endif

} // namespace testdata::generate

#endif
