// The table of line pairs, and the lines of kind G written from it.
#include "line_text.hpp"

namespace testdata::generate {

std::unique_ptr<LinePair[]> make_line_pairs()
{
    auto pairs = std::make_unique_for_overwrite<LinePair[]>(lines.size() * lines.size());
    for (std::size_t a = 0; a < lines.size(); ++a) {
        for (std::size_t b = 0; b < lines.size(); ++b) {
            auto& pair = pairs[a * lines.size() + b].text;
            // Clears the four bytes after the two lines, which would otherwise stay uninitialised
            // and be copied out with them.
            pair.fill('\0');
            std::memcpy(pair.data(), lines[a].text.data(), line_length);
            std::memcpy(pair.data() + line_length, lines[b].text.data(), line_length);
        }
    }
    return pairs;
}

char* put_g_slots(char* cursor, const std::uint16_t* offsets, std::size_t count, const LinePair* pairs,
                  PairWriter put_pairs) noexcept
{
    std::size_t k = 0;
    if (pairs != nullptr) {
        // Rounds down to whole pairs: for a count of 7 the kernel gets 3 pairs and k is 6, leaving
        // one line to put_slots().
        k = count / 2 * 2;
        cursor = put_pairs(cursor, offsets, count / 2, pairs);
    }
    // With no table, put_pairs is not called and all the lines are written here.
    return put_slots(cursor, offsets + k, count - k, [](std::size_t) { return Kind::g; });
}

} // namespace testdata::generate
