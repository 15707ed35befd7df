// Character classes of the tools' number syntax: the six white-space bytes
// and the decimal digits, independent of the locale.
#ifndef TESTDATA_CHAR_CLASS_HPP
#define TESTDATA_CHAR_CLASS_HPP

#include <array>

namespace testdata {

namespace detail {

// A table costs one load where six comparisons took a tenth of a perturb
// run on an AMD EPYC of the Zen 4 generation (bench/perturb.sh).
constexpr std::array<bool, 256> space_bytes = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[c] = true;
    }
    return table;
}();

} // namespace detail

// Blank, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool is_space(char c) noexcept
{
    return detail::space_bytes[static_cast<unsigned char>(c)];
}

constexpr bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

} // namespace testdata

#endif
