// generate's SSE4.1 kernel set: the value draws in SSE2 lanes with SSE4.1's
// pmulld as the 32-bit product; the SSE2 set's selection and pair writer.
#include "generate_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET sse41
#include "kernels/kernel_set_begin.hpp"

#include "kernels/lane_groups_generic.hpp"
#include "kernels/random_lanes_sse2.hpp"
#include "pieces/value_lanes_sse2.hpp"

namespace {

struct Product {
    static __m128i low32(__m128i lanes, __m128i factor) noexcept { return _mm_mullo_epi32(lanes, factor); }
};

void draw_values(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept
{
    draw_value_lanes<Product>(rng, values, count, shift);
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static const KernelSet set{{TESTDATA_KERNEL_SET_NAME, this_set::target},
                               sse2_kernel_set().choose_slots,
                               this_set::draw_values,
                               sse2_kernel_set().put_pairs};
    return set;
}
#endif
