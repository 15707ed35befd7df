// The value draws in SSE2 lanes, with SSE2's emulated 32-bit product.
#include "value_draws.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include "random_lanes.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace testdata::generate::sse2 {

#include "random_lanes_sse2.hpp"
#include "value_lanes_sse2.hpp"

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_value_lanes<Sse2Product>(rng, values, count, shift);
}

} // namespace testdata::generate::sse2
#endif
