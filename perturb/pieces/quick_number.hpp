// The quick number in plain arithmetic: white space, a sign and 1 to 7
// digits read without a branch per digit, for the number reader's quick path
// and the plain tokenizer; and the digit conversions that the vector
// tokenizers share.
#ifndef TESTDATA_QUICK_NUMBER_HPP
#define TESTDATA_QUICK_NUMBER_HPP

#include "char_class.hpp"
#include "tokenize.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testdata::perturb {

// The value of eight digit values (0 to 9, a byte each) in `word`, the last
// digit in the top byte: pairs, then quads, then octets combine at once.
inline std::uint32_t octet_value(std::uint64_t word) noexcept
{
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFU;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFU;
    return static_cast<std::uint32_t>(word * 10000 + (word >> 32));
}

// The value of the first `length` (1 to 8) bytes of `word`, all digits, the
// first in the lowest byte: the digits are moved to the top so that the
// empty bytes read as leading zeros.
inline std::uint32_t digits_value(std::uint64_t word, std::size_t length) noexcept
{
    return octet_value((word & 0x0F0F0F0F0F0F0F0FU) << (8 * (8 - length)));
}

// The magnitude with its sign, without a branch: (m ^ -1) + 1 is -m.
inline std::int32_t signed_value(std::uint32_t magnitude, bool negative) noexcept
{
    const std::uint32_t flip = 0U - static_cast<std::uint32_t>(negative);
    return static_cast<std::int32_t>((magnitude ^ flip) - flip);
}

// Reads a run of 1 to 7 digits from the eight bytes at `p` without a branch
// per digit: the length of each number is unpredictable, and mispredicted
// loop exits were the largest cost left in parsing. Returns the length, or 0
// when the run is empty or has 8 digits or more, which the caller leaves to
// the general path.
inline std::size_t short_number(const char* p, std::uint32_t& value) noexcept
{
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    }
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    constexpr std::uint64_t high_nibbles = 0xF0F0F0F0F0F0F0F0U;
    constexpr std::uint64_t threes = 0x3030303030303030U;
    // A byte is a digit when it and the byte 6 above it both lie in 0x30 to
    // 0x3F. Carries can only spoil bytes after the first one that is not a
    // digit, which are never looked at.
    const std::uint64_t not_digit =
        ((word & high_nibbles) ^ threes) | (((word + 0x0606060606060606U) & high_nibbles) ^ threes);
    // Eight digits leave no bit set, and the length reads 8.
    const auto length = static_cast<std::size_t>(std::countr_zero(not_digit)) / 8;
    if (length - 1 >= 7) {
        return 0;
    }
    value = digits_value(word, length);
    return length;
}

// At p, with quick_room bytes readable: up to 16 bytes of white space, then
// a sign and 1 to 7 digits. Returns the end of the number, or nullptr
// wherever the general path must decide.
inline const char* quick_number(const char* p, std::int32_t& value) noexcept
{
    for (const char* const stop = p + 16; is_space(*p);) {
        if (++p == stop) {
            return nullptr;
        }
    }
    const bool negative = *p == '-';
    p += negative || *p == '+' ? 1 : 0;
    std::uint32_t magnitude = 0;
    const std::size_t length = short_number(p, magnitude);
    if (length == 0) {
        return nullptr;
    }
    value = signed_value(magnitude, negative);
    return p + length;
}

// Up to `count` numbers from [first, last) into `values`, one token at a
// time, stopping at the first token that quick_number() leaves alone.
inline Tokenized quick_numbers(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    const char* p = first;
    // Tokens may start before `stop`, with quick_room bytes readable.
    const char* const stop = last - p >= quick_room ? last - quick_room + 1 : p;
    std::size_t k = 0;
    for (; p < stop && k < count; ++k) {
        const char* const after = quick_number(p, values[k]);
        if (after == nullptr) {
            break;
        }
        p = after;
    }
    return {k, p};
}

} // namespace testdata::perturb

#endif
