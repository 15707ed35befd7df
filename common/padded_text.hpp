// Tables of short fixed texts around decimal numbers, each padded so that
// one copy of a fixed size writes any entry: the hot loops then copy without
// a length-dependent branch and advance by the entry's length.
#ifndef TESTDATA_PADDED_TEXT_HPP
#define TESTDATA_PADDED_TEXT_HPP

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testdata {

// Bytes one copy takes; eight is one machine word.
constexpr std::size_t padded_copy_size = 8;

// A text in the bytes of one copy, with its length.
struct PaddedText {
    std::array<char, padded_copy_size> text{};
    std::size_t length = 0;
};

// prefix + decimal(first + i) + suffix for i = 0 to Count - 1.
template <std::size_t Count>
constexpr std::array<PaddedText, Count> padded_decimals(std::uint32_t first, std::string_view prefix,
                                                        std::string_view suffix)
{
    std::array<PaddedText, Count> table{};
    for (std::size_t i = 0; i < Count; ++i) {
        std::array<char, 10> reversed{};
        std::size_t digits = 0;
        auto rest = static_cast<std::uint32_t>(first + i);
        do {
            reversed[digits++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        auto& entry = table[i];
        for (const char c : prefix) {
            entry.text[entry.length++] = c;
        }
        while (digits != 0) {
            entry.text[entry.length++] = reversed[--digits];
        }
        for (const char c : suffix) {
            entry.text[entry.length++] = c;
        }
    }
    return table;
}

// prefix + decimal(first + i) for i = 0 to Count - 1, each in the first
// bytes in memory of an eight-byte word whose last byte holds its length,
// at most 7: one load gives both, and one store of the word writes it.
template <std::size_t Count>
constexpr std::array<std::uint64_t, Count> packed_decimals(std::uint32_t first, std::string_view prefix)
{
    static_assert(padded_copy_size == sizeof(std::uint64_t));
    const auto padded = padded_decimals<Count>(first, prefix, "");
    std::array<std::uint64_t, Count> table{};
    for (std::size_t i = 0; i < Count; ++i) {
        auto bytes = padded[i].text;
        if (padded[i].length >= bytes.size()) {
            throw "a packed text takes at most seven bytes";
        }
        bytes.back() = static_cast<char>(padded[i].length);
        table[i] = std::bit_cast<std::uint64_t>(bytes);
    }
    return table;
}

// The length of a packed text.
constexpr std::size_t packed_length(std::uint64_t packed) noexcept
{
    return std::endian::native == std::endian::little ? packed >> 56 : packed & 0xFF;
}

// A packed text less its first byte, as a word to store (its length byte
// is then no longer the last).
constexpr std::uint64_t packed_tail(std::uint64_t packed) noexcept
{
    return std::endian::native == std::endian::little ? packed >> 8 : packed << 8;
}

} // namespace testdata

#endif
