// The texts of the perturbed values, for every copy and every part of one.
#ifndef TESTDATA_VALUE_TEXTS_HPP
#define TESTDATA_VALUE_TEXTS_HPP

#include "padded_text.hpp"

#include <cstddef>

namespace testdata::perturb {

// The perturbed values, always 1 to 1000, each with a blank in front and
// packed with its length: one eight-byte copy writes any of them, from the
// blank, or from the first digit for the first value of a row. The table
// takes 8 KB.
inline constexpr auto value_texts = packed_decimals<1001>(0, " ");

// The most text a value takes: a blank and four digits.
inline constexpr std::size_t most_text = packed_length(value_texts[1000]);

} // namespace testdata::perturb

#endif
