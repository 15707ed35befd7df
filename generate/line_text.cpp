// The table of line pairs, and the lines of kind G written from it.
#include "line_text.hpp"

#include "simd.hpp"

namespace testdata::generate {

std::unique_ptr<LinePair[]> make_line_pairs()
{
    auto pairs = std::make_unique_for_overwrite<LinePair[]>(lines.size() * lines.size());
    for (std::size_t a = 0; a < lines.size(); ++a) {
        for (std::size_t b = 0; b < lines.size(); ++b) {
            auto& pair = pairs[a * lines.size() + b].text;
            // The array starts uninitialised and the two lines fill 12 of the 16 bytes, so the
            // last four, which every pair copy also writes out, are set here.
            pair.fill('\0');
            std::memcpy(pair.data(), lines[a].text.data(), line_length);
            std::memcpy(pair.data() + line_length, lines[b].text.data(), line_length);
        }
    }
    return pairs;
}

char* put_g_slots(char* cursor, const std::uint16_t* offsets, std::size_t count, const LinePair* pairs) noexcept
{
    std::size_t k = 0;
    if (pairs != nullptr) {
        const auto* const bytes = reinterpret_cast<const char*>(pairs);
#ifdef TESTDATA_HAVE_SSE2
        // Four pairs' offsets in one multiply-add of 16-bit lanes, each
        // pair's first offset weighted by 101.
        const __m128i weights = _mm_set1_epi32(0x00010000 | static_cast<int>(lines.size()));
        for (; count - k >= 8; k += 8) {
            alignas(16) std::array<std::uint32_t, 4> at{};
            // The offsets are multiples of 16, so each sum is already a byte offset: values 2 and
            // 3 give 32 * 101 + 48 = 3280, which is 16 * 205, entry 2 * 101 + 3. Sums can pass
            // 65535, hence the 32-bit results.
            _mm_store_si128(reinterpret_cast<__m128i*>(at.data()),
                            _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k)), weights));
            for (std::size_t j = 0; j < 4; ++j) {
                // Each copy runs four bytes into the next pair's place, so the copies go in
                // ascending order; the last needs four spare bytes after the text.
                std::memcpy(cursor + j * 2 * line_length, bytes + at[j], pair_copy_size);
            }
            cursor += 8 * line_length;
        }
#endif
        for (; count - k >= 2; k += 2) {
            const std::size_t at = std::size_t{offsets[k]} * lines.size() + offsets[k + 1];
            std::memcpy(cursor, bytes + at, pair_copy_size);
            cursor += 2 * line_length;
        }
    }
    // Writes the odd slot left over, or every slot without a table, as k is then still 0.
    return put_slots(cursor, offsets + k, count - k, [](std::size_t) { return Kind::g; });
}

} // namespace testdata::generate
