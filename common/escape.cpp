// Escaping of bytes for messages.
#include "escape.hpp"

namespace testdata {

std::string escaped(std::string_view bytes, char quote)
{
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 is negative, and its shifted value would index
        // outside hex.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != quote && c != '\\') {
            text += c;
        } else {
            text += "\\x";
            // The high half comes first: the control byte 0x1B becomes \x1b.
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        }
    }
    return text;
}

std::string quoted(std::string_view bytes, char quote)
{
    return quote + escaped(bytes, quote) + quote;
}

} // namespace testdata
