// The pair writer kernel's types: the lines of kind G written two at a time
// from the table of every pair.
#ifndef TESTDATA_LINE_PAIRS_HPP
#define TESTDATA_LINE_PAIRS_HPP

#include <array>
#include <cstddef>
#include <cstdint>

namespace testdata::generate {

// Two lines of kind G in the first twelve bytes of sixteen, so that one
// 16-byte copy writes both.
struct LinePair {
    std::array<char, 16> text;
};
inline constexpr std::size_t pair_copy_size = sizeof(LinePair);

// Writes the 2 * `pairs` lines of kind G whose line offsets are `offsets`,
// one 16-byte copy from `table` a pair, and returns the end.
using PairWriter = char* (*)(char* cursor, const std::uint16_t* offsets, std::size_t pairs,
                             const LinePair* table) noexcept;

} // namespace testdata::generate

#endif
