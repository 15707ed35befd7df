// The texts of the perturbed values, for every copy and every part of one.
#ifndef TESTDATA_VALUE_TEXTS_HPP
#define TESTDATA_VALUE_TEXTS_HPP

#include "padded_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testdata::perturb {

// The perturbed values, always 1 to 1000, each with a blank in front and
// packed with its length: one eight-byte copy writes any of them, from the
// blank, or from the first digit for the first value of a row. The table
// takes 8 KB.
inline constexpr auto value_texts = packed_decimals<1001>(0, " ");

// The most text a value takes: a blank and four digits.
inline constexpr std::size_t most_text = packed_length(value_texts[1000]);

// A row is its values' texts, the first without its blank, and a line
// feed. These write value `v`'s text at `cursor`, eight bytes whatever its
// length, and return the cursor past it.
inline char* put_value(char* cursor, std::uint16_t v) noexcept
{
    const std::uint64_t text = value_texts[v];
    std::memcpy(cursor, &text, sizeof text);
    return cursor + packed_length(text);
}

inline char* put_first_value(char* cursor, std::uint16_t v) noexcept
{
    const std::uint64_t text = value_texts[v];
    const std::uint64_t tail = packed_tail(text);
    std::memcpy(cursor, &tail, sizeof tail);
    return cursor + packed_length(text) - 1;
}

// `count` values after a row's first, each with its blank.
inline char* put_values(char* cursor, const std::uint16_t* values, std::size_t count) noexcept
{
    std::size_t k = 0;
    // Four a step: the loop's own count and branch were a quarter of the
    // work a value.
    for (; count - k >= 4; k += 4) {
        cursor = put_value(cursor, values[k]);
        cursor = put_value(cursor, values[k + 1]);
        cursor = put_value(cursor, values[k + 2]);
        cursor = put_value(cursor, values[k + 3]);
    }
    for (; k < count; ++k) {
        cursor = put_value(cursor, values[k]);
    }
    return cursor;
}

} // namespace testdata::perturb

#endif
