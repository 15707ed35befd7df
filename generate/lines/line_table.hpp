// The table of the listing's lines, one for each value, which the listing
// and the pair writers copy from.
#ifndef TESTDATA_LINE_TABLE_HPP
#define TESTDATA_LINE_TABLE_HPP

#include "padded_text.hpp"

#include <cstddef>

namespace testdata::generate {

// "G 100\n" to "G 200\n"; the letter is patched for kind B.
inline constexpr auto lines = padded_decimals<101>(100, "G ", "\n");
inline constexpr std::size_t line_length = 6;

// Value v's line is at byte v << line_shift of the table.
inline constexpr unsigned line_shift = 4;
static_assert(sizeof lines[0] == std::size_t{1} << line_shift);

} // namespace testdata::generate

#endif
