// The lines of kind G written two at a time from the table of every pair,
// in each form this build has.
#ifndef TESTDATA_LINE_PAIRS_HPP
#define TESTDATA_LINE_PAIRS_HPP

#include "build_target.hpp"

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

// Writes 2 * `pairs` lines of kind G from `table`.
using PairWriter = char* (*)(char* cursor, const std::uint16_t* offsets, std::size_t pairs,
                             const LinePair* table) noexcept;

// Each writes the 2 * `pairs` lines of kind G whose line offsets are
// `offsets`, one 16-byte copy from `table` a pair, and returns the end:
// each pair's entry worked out in plain arithmetic, or four at once in SSE2.
namespace plain {
char* put_pairs(char* cursor, const std::uint16_t* offsets, std::size_t pairs, const LinePair* table) noexcept;
} // namespace plain

#ifdef TESTDATA_X86_64
namespace sse2 {
char* put_pairs(char* cursor, const std::uint16_t* offsets, std::size_t pairs, const LinePair* table) noexcept;
} // namespace sse2
#endif

} // namespace testdata::generate

#endif
