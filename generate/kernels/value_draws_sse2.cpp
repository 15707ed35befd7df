// The value draws in SSE2 lanes, with SSE2's emulated 32-bit product.
#include "kernels/value_draws.hpp"

#include "kernels/value_draws_x86.hpp"

namespace testdata::generate::sse2 {

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_values_x86<Sse2Product>(rng, values, count, shift);
}

} // namespace testdata::generate::sse2
