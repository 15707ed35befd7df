// The lines of kind G two at a time, four pairs' entries in one SSE2
// multiply-add.
#include "line_pairs.hpp"

#include "line_text.hpp"

#include "build_target.hpp"

#ifdef TESTDATA_X86_64
#include <array>
#include <cstring>
#include <emmintrin.h>

namespace testdata::generate::sse2 {

char* put_pairs(char* cursor, const std::uint16_t* offsets, std::size_t pairs, const LinePair* table) noexcept
{
    const auto* const bytes = reinterpret_cast<const char*>(table);
    // Each pair's first offset weighted by 101, in 16-bit lanes.
    const __m128i weights = _mm_set1_epi32(0x00010000 | static_cast<int>(lines.size()));
    std::size_t k = 0;
    for (; pairs - k >= 4; k += 4) {
        alignas(16) std::array<std::uint32_t, 4> at{};
        _mm_store_si128(reinterpret_cast<__m128i*>(at.data()),
                        _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + 2 * k)), weights));
        for (std::size_t j = 0; j < 4; ++j) {
            std::memcpy(cursor + j * 2 * line_length, bytes + at[j], pair_copy_size);
        }
        cursor += 8 * line_length;
    }
    return plain::put_pairs(cursor, offsets + 2 * k, pairs - k, table);
}

} // namespace testdata::generate::sse2
#endif
