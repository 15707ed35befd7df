// The lines of kind G two at a time, each pair's entry in plain arithmetic.
#include "line_pairs.hpp"

#include "line_text.hpp"

#include <cstring>

namespace testdata::generate::plain {

char* put_pairs(char* cursor, const std::uint16_t* offsets, std::size_t pairs, const LinePair* table) noexcept
{
    const auto* const bytes = reinterpret_cast<const char*>(table);
    for (std::size_t k = 0; k < 2 * pairs; k += 2) {
        const std::size_t at = std::size_t{offsets[k]} * lines.size() + offsets[k + 1];
        std::memcpy(cursor, bytes + at, pair_copy_size);
        cursor += 2 * line_length;
    }
    return cursor;
}

} // namespace testdata::generate::plain
