// The listing's lines as text: the table of every line, lines written four
// at a time in whole words, and pairs of lines for the stretch of kind G.
#ifndef TESTDATA_LINE_TEXT_HPP
#define TESTDATA_LINE_TEXT_HPP

#include "kind.hpp"
#include "lines/line_pairs.hpp"
#include "lines/line_table.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace testdata::generate {

// The line at a byte offset of the table, as the first six bytes of a word
// with two zero bytes after them. (A table of the words themselves had GCC
// 12 turn the loop below into vector code that ran slower on an AMD EPYC of the Zen 4 generation,
// bench/generate.sh.)
inline std::uint64_t line_at(std::uint16_t offset, Kind kind) noexcept
{
    std::uint64_t line = 0;
    std::memcpy(&line, reinterpret_cast<const char*>(lines.data()) + offset, sizeof line);
    // Kind B turns the letter G into B ('G' ^ 'B' is 5) without a branch:
    // the kind is as unpredictable as the draws. The letter is the word's
    // first byte in memory.
    constexpr std::uint64_t g_to_b = std::uint64_t{'G' ^ 'B'} << (std::endian::native == std::endian::little ? 0 : 56);
    static_assert(static_cast<int>(Kind::g) == 0 && static_cast<int>(Kind::b) == 1);
    return line ^ g_to_b * static_cast<std::uint64_t>(kind);
}

// Writes the lines of `count` slots, whose line offsets are `offsets` and
// whose kinds come from kind(k) in order, and the padding of the last line
// after them. Four lines make three whole words, so they go out in three
// stores rather than four overlapping ones.
template <class KindOf>
char* put_slots(char* cursor, const std::uint16_t* offsets, std::size_t count, KindOf kind) noexcept
{
    const auto line = [&](std::size_t k) {
        return line_at(offsets[k], kind(k));
    };
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; count - k >= 4; k += 4) {
            const std::uint64_t a = line(k);
            const std::uint64_t b = line(k + 1);
            const std::uint64_t c = line(k + 2);
            const std::uint64_t d = line(k + 3);
            // One store per word: a copy of the three as an array went
            // through the stack.
            const std::uint64_t words[3] = {a | b << 48, b >> 16 | c << 32, c >> 32 | d << 16};
            for (std::size_t w = 0; w < 3; ++w) {
                std::memcpy(cursor + w * sizeof words[w], &words[w], sizeof words[w]);
            }
            cursor += 4 * line_length;
        }
    }
    for (; k < count; ++k) {
        const std::uint64_t one = line(k);
        std::memcpy(cursor, &one, sizeof one);
        cursor += line_length;
    }
    return cursor;
}

// A pair's entry is as large as a line's, so that a pair's byte offset is
// the first line's times 101 plus the second's.
static_assert(sizeof(LinePair) == sizeof lines[0]);

// Every pair of lines, the pair of values a then b at entry a * 101 + b:
// 163 KB, made at run time (a table of constants this large would pass
// MSVC's limit on constant evaluation).
std::unique_ptr<LinePair[]> make_line_pairs();

// As put_slots() for slots that are all of kind G: two lines a copy from
// `pairs` by `put_pairs`, or one at a time where there is no pair table.
char* put_g_slots(char* cursor, const std::uint16_t* offsets, std::size_t count, const LinePair* pairs,
                  PairWriter put_pairs) noexcept;

} // namespace testdata::generate

#endif
