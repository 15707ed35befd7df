// The selection's select in a word in plain arithmetic: the set bit of a
// given rank, by the broadword method. Included by the kernel files that use
// it inside their set's namespace, after <array>, <bit>, <cstddef> and
// <cstdint>, so that each set compiles a copy of its own.
#ifndef TESTDATA_WORD_SELECT_GENERIC_HPP
#define TESTDATA_WORD_SELECT_GENERIC_HPP

// For each byte value and rank below its number of set bits, the position
// of that set bit.
inline constexpr std::size_t select_in_byte_size = std::size_t{256} * 8;
inline constexpr std::array<std::uint8_t, select_in_byte_size> select_in_byte = [] {
    std::array<std::uint8_t, select_in_byte_size> table{};
    for (std::size_t value = 0; value < 256; ++value) {
        std::size_t rank = 0;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if ((value >> bit & 1U) != 0) {
                table[value * 8 + rank++] = bit;
            }
        }
    }
    return table;
}();

// The position of the set bit of `bits` that has `rank` set bits below it,
// for rank below the number of set bits, in a fixed two dozen operations
// with no branch (Vigna, "Broadword implementation of rank/select queries",
// 2008): the set bits of each byte are counted side by side and summed into
// running totals by one multiplication; the wanted byte is the number of
// totals not above `rank`, and a table finishes inside the byte.
inline unsigned select_in_word(std::uint64_t bits, unsigned rank) noexcept
{
    constexpr std::uint64_t ones = 0x0101010101010101U;
    constexpr std::uint64_t tops = 0x8080808080808080U;
    std::uint64_t counts = bits - ((bits >> 1) & 0x5555555555555555U);
    counts = (counts & 0x3333333333333333U) + ((counts >> 2) & 0x3333333333333333U);
    counts = (counts + (counts >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    // Byte i: the set bits in bytes 0 to i, at most 64, so below its top bit.
    const std::uint64_t totals = counts * ones;
    // Top bit of byte i: totals[i] <= rank. No borrow crosses a byte, since
    // 0x80 + rank - totals[i] stays within 0x40 to 0xBF.
    const std::uint64_t below = ((rank * ones | tops) - totals) & tops;
    const auto shift = static_cast<unsigned>(((below >> 7) * ones) >> 56) * 8;
    const auto before = static_cast<unsigned>(((totals << 8) >> shift) & 0xFFU);
    return shift + select_in_byte[((bits >> shift) & 0xFFU) * 8 + rank - before];
}

#endif
