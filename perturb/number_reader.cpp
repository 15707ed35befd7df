// The general path of the tokenizer: tokens near or across block ends, long
// numbers, malformed text and read failures.
#include "number_reader.hpp"

#include "escape.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <istream>

namespace testdata::perturb {

namespace {

// Longest excerpt of offending input quoted in a message.
constexpr std::size_t excerpt_limit = 24;

} // namespace

Token NumberReader::next_token()
{
    if (!skip_space()) {
        return end_token();
    }
    // One pass over the token that both finds its end and works out its
    // value; digits beyond 32 bits are still passed over, leading zeros
    // included, but no longer accumulated.
    const char* q = p_;
    const bool negative = *q == '-';
    if (negative || *q == '+') {
        ++q;
    }
    const char* const digits = q;
    std::uint64_t magnitude = 0;
    while (q != end_ && is_digit(*q)) {
        if (magnitude <= 0xFFFFFFFFU) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*q - '0');
        }
        ++q;
    }
    if (q == end_ && !at_eof_) {
        return next_across_blocks(); // the token may go on in the next block
    }
    Token token;
    if (q == digits) {
        token.kind = Token::not_number;
        found_ = excerpt();
        return token;
    }
    if (magnitude > (negative ? 0x80000000U : 0x7FFFFFFFU)) {
        token.kind = Token::out_of_range;
        found_ = excerpt();
        return token;
    }
    p_ = q;
    ends_line_ = false;
    spaced_ = false;
    token.kind = Token::number;
    token.value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                     : static_cast<std::int64_t>(magnitude));
    return token;
}

std::uint64_t NumberReader::newlines(const char* first, const char* last) noexcept
{
    // memchr, which the C library runs many bytes at a time: line feeds
    // are few in test files, and a plain count over every byte was an
    // eighth of a large file's time.
    std::uint64_t count = 0;
    while (first != last) {
        const void* found = std::memchr(first, '\n', static_cast<std::size_t>(last - first));
        if (found == nullptr) {
            break;
        }
        ++count;
        first = static_cast<const char*>(found) + 1;
    }
    return count;
}

bool NumberReader::refill()
{
    if (at_eof_ || failed_) {
        return false;
    }
    // The block is let go: its line feeds are counted now.
    line_ += newlines(counted_, end_);
    counted_ = end_;
    errno = 0;
    in_.read(buffer_.get(), static_cast<std::streamsize>(size_));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) {
        failed_ = true;
        error_number_ = errno;
        return false;
    }
    at_eof_ = in_.eof() || got == 0;
    p_ = buffer_.get();
    end_ = p_ + got;
    counted_ = p_;
    for (std::size_t i = 0; i < got && head_size_ < head_.size(); ++i) {
        head_[head_size_++] = p_[i];
    }
    return got != 0;
}

bool NumberReader::skip_space()
{
    for (;;) {
        while (p_ != end_) {
            const char c = *p_;
            if (!is_space(c)) {
                return true;
            }
            ends_line_ = c == '\n';
            spaced_ = true;
            ++p_;
        }
        if (!refill()) {
            return false;
        }
    }
}

bool NumberReader::peek(char& c)
{
    if (p_ == end_ && !refill()) {
        return false;
    }
    c = *p_;
    return true;
}

Token NumberReader::end_token() const
{
    Token token;
    token.kind = failed_ ? Token::read_error : Token::end;
    return token;
}

// A token that reaches the end of the block: its sign and significant
// digits are gathered byte by byte. A token of any length is read this way,
// leading zeros included.
Token NumberReader::next_across_blocks()
{
    Token token;
    std::string shown;
    std::array<char, 16> number{};
    std::size_t length = 0;
    std::size_t significant = 0;
    bool any_digit = false;
    bool cut = false;
    char c = 0;
    peek(c);
    if (c == '+' || c == '-') {
        shown += c;
        if (c == '-') {
            number[length++] = '-';
        }
        ++p_;
    }
    while (peek(c) && is_digit(c)) {
        any_digit = true;
        if (shown.size() < excerpt_limit) {
            shown += c;
        } else {
            cut = true;
        }
        if (c != '0' || significant != 0) {
            // More than ten significant digits is out of range anyway.
            if (significant < 11) {
                number[length++] = c;
            }
            ++significant;
        }
        ++p_;
    }
    if (failed_) {
        return end_token();
    }
    if (!any_digit) {
        token.kind = Token::not_number;
        found_ = shown + excerpt();
        return token;
    }
    ends_line_ = false;
    spaced_ = false;
    if (significant == 0) {
        number[length++] = '0';
    }
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + length, token.value);
    if (ec != std::errc{} || ptr != number.data() + length) {
        token.kind = Token::out_of_range;
        found_ = cut ? shown + "..." : shown;
        return token;
    }
    token.kind = Token::number;
    return token;
}

#ifdef TESTDATA_HAVE_SSE2
namespace {

// Bit i set when byte i of the 64 at p is white space; and the bytes that
// bar a token from the quick path: any byte that is no digit, no sign and
// no white space, and a sign that does not open its token or is all of it.
// The window's first byte counts as opening one.
struct WindowBits {
    std::uint64_t space;
    std::uint64_t barred;
};

// A minus sign among the bytes stored by window_bits().
constexpr std::uint8_t minus_byte = 0x80;

// Also stores the digit values of the 64 bytes at `digits`: a minus sign
// as minus_byte, and 0 for every other byte that is not a digit, so that a
// token's bytes read as its number with leading zeros, and its sign.
TESTDATA_INLINE_BODY WindowBits window_bits(const char* p, std::uint8_t* digits) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    // The bytes less `first` that are at most `span`, unsigned.
    const auto at_most = [&](__m128i offset, char span) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(span)), zero);
    };
    const auto bits_of = [](__m128i flags, std::size_t block) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(flags))) << (16 * block);
    };
    std::uint64_t space = 0;
    std::uint64_t digit = 0;
    std::uint64_t sign = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
        // White space: the blank, and tab to carriage return (9 to 13).
        space |= bits_of(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                      at_most(_mm_sub_epi8(bytes, _mm_set1_epi8('\t')), 4)),
                         b);
        const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i is_digit = at_most(offset, 9);
        const __m128i is_minus = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
        _mm_store_si128(reinterpret_cast<__m128i*>(digits + 16 * b),
                        _mm_or_si128(_mm_and_si128(offset, is_digit),
                                     _mm_and_si128(is_minus, _mm_set1_epi8(static_cast<char>(minus_byte)))));
        digit |= bits_of(is_digit, b);
        sign |= bits_of(_mm_or_si128(is_minus, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+'))), b);
    }
    const std::uint64_t opens = space << 1 | 1U;
    const std::uint64_t barred = ~(space | digit | sign) | (sign & ~opens) | (sign & space >> 1);
    return {space, barred};
}

// Bit i set when bytes i to i + 8 of the window are all token bytes: a
// token of nine bytes or more, which the quick path leaves to the general
// one.
TESTDATA_INLINE_BODY std::uint64_t long_tokens(std::uint64_t text) noexcept
{
    const std::uint64_t two = text & text >> 1;
    const std::uint64_t four = two & two >> 2;
    return four & four >> 4 & text >> 8;
}

// Tokens cut from windows and waiting to be converted, all at once.
struct PendingNumbers {
    // Room for a window's tokens (at most 32: a byte each and a blank)
    // after the point at which they are converted.
    static constexpr std::size_t most = 96;
    static constexpr std::size_t convert_at = most - 32;
    // Each token's bytes as window_bits() stores them, the last in the top
    // byte.
    std::array<std::uint64_t, most> words;
};

// The first n pending numbers into `values`, four at a time in SSE2: byte
// digits widen to 16 bits and combine by pairs, then quads, then octets,
// with multiply-adds whose operands never leave 16 bits; a word's sum of
// minus bytes gives its sign.
TESTDATA_INLINE_BODY void convert(const PendingNumbers& pending, std::size_t n, std::int32_t* values) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    // pmaddwd weights: the first of each two 16-bit lanes is the more
    // significant.
    const __m128i tens = _mm_set1_epi32(0x0001000A);
    const __m128i hundreds = _mm_set1_epi32(0x00010064);
    const __m128i ten_thousands = _mm_set1_epi32(0x00012710);
    const __m128i minus = _mm_set1_epi8(static_cast<char>(minus_byte));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i words01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pending.words.data() + i));
        const __m128i words23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pending.words.data() + i + 2));
        const __m128i signs01 = _mm_and_si128(words01, minus);
        const __m128i signs23 = _mm_and_si128(words23, minus);
        const __m128i first = _mm_xor_si128(words01, signs01);
        const __m128i second = _mm_xor_si128(words23, signs23);
        const __m128i pairs01 = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(first, zero), tens),
                                                _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), tens));
        const __m128i pairs23 = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(second, zero), tens),
                                                _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), tens));
        const __m128i quads = _mm_packs_epi32(_mm_madd_epi16(pairs01, hundreds), _mm_madd_epi16(pairs23, hundreds));
        const __m128i magnitudes = _mm_madd_epi16(quads, ten_thousands);
        // Each word's sum of sign bytes (minus_byte or 0) lies in the low
        // half of its 64-bit lane; packed, one 32-bit lane a word.
        const __m128i sums = _mm_packs_epi32(_mm_sad_epu8(signs01, zero), _mm_sad_epu8(signs23, zero));
        const __m128i flips = _mm_cmpgt_epi32(sums, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                         _mm_sub_epi32(_mm_xor_si128(magnitudes, flips), flips));
    }
    for (; i < n; ++i) {
        constexpr std::uint64_t minus_bytes = 0x0101010101010101U * minus_byte;
        const std::uint64_t word = pending.words[i];
        // The sign applied without a branch: (m ^ -1) + 1 is -m.
        const std::uint32_t flip = 0U - static_cast<std::uint32_t>((word & minus_bytes) != 0);
        values[i] = static_cast<std::int32_t>((octet_value(word & ~minus_bytes) ^ flip) - flip);
    }
}

} // namespace

// Compiled twice: for any x86-64, and for BMI2, whose shifts by a register
// and bit counts shorten every step. Tokens are cut at the window's bits
// first, and converted in batches after: each token's start then waits on
// nothing but the bits, and the conversion runs four numbers a step.
template <int>
TESTDATA_INLINE_BODY std::size_t NumberReader::next_many_windows(std::int32_t* values, std::size_t count) noexcept
{
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    }
    // The window's digit values, and the seven bytes an eight-byte load at
    // its last byte reads past it.
    alignas(16) std::array<std::uint8_t, 64 + 8> digits{};
    PendingNumbers pending;
    // A local count, so that the stores of words, which may alias a member,
    // do not send it to memory and back.
    std::size_t held = 0;
    std::size_t converted = 0;
    const auto convert_held = [&] {
        convert(pending, held, values + converted);
        converted += held;
        held = 0;
    };
    const auto finish = [&](const char* taken) {
        convert_held();
        took(converted, taken);
        return converted;
    };
    const char* window = p_;
    const char* taken = p_; // the end of the last number taken
    while (converted + held < count && end_ - window >= quick_room) {
        if (held > PendingNumbers::convert_at) {
            convert_held();
        }
        const WindowBits bits = window_bits(window, digits.data());
        const std::uint64_t text = ~bits.space;
        // A token starts at a byte of text after white space, or at the
        // window's start; one ends before white space that follows text,
        // so a token that reaches the window's last byte has no end here.
        std::uint64_t starts = text & ~(text << 1);
        std::uint64_t ends = bits.space & text << 1;
        // The token from `start` to `end`, eight bytes at most, moved to
        // the top of its word.
        const auto cut = [&](unsigned start, unsigned end) {
            std::uint64_t word = 0;
            std::memcpy(&word, digits.data() + start, sizeof word);
            pending.words[held] = word << (8 * (8 + start - end));
            ++held;
        };
        if ((bits.barred | long_tokens(text)) == 0 && count - converted - held >= 32) {
            // Every token that ends in the window is a number to take.
            if (ends != 0) {
                taken = window + (63 - std::countl_zero(ends));
            }
            while (ends != 0) {
                cut(static_cast<unsigned>(std::countr_zero(starts)), static_cast<unsigned>(std::countr_zero(ends)));
                starts &= starts - 1;
                ends &= ends - 1;
            }
        } else {
            // Each token checked, up to the first that is no quick number.
            while (ends != 0) {
                const auto start = static_cast<unsigned>(std::countr_zero(starts));
                const auto end = static_cast<unsigned>(std::countr_zero(ends));
                if (end - start > 8 || static_cast<unsigned>(std::countr_zero(bits.barred >> start)) < end - start) {
                    return finish(taken);
                }
                cut(start, end);
                taken = window + end;
                if (converted + held == count) {
                    return finish(taken);
                }
                starts &= starts - 1;
                ends &= ends - 1;
            }
        }
        // On from the token that runs past the window, unless it fills
        // the whole window.
        if (starts == 0) {
            window += 64;
        } else if ((starts & 1U) != 0) {
            break;
        } else {
            window += std::countr_zero(starts);
        }
    }
    return finish(taken);
}

std::size_t NumberReader::next_many_sse2(std::int32_t* values, std::size_t count) noexcept
{
    return next_many_windows<0>(values, count);
}

#ifdef TESTDATA_HAVE_BMI2
TESTDATA_TARGET_BMI2 std::size_t NumberReader::next_many_sse2_bmi2(std::int32_t* values, std::size_t count) noexcept
{
    return next_many_windows<1>(values, count);
}
#endif
#endif

// Up to excerpt_limit bytes of the offending token, escaped for a message.
std::string NumberReader::excerpt()
{
    std::string bytes;
    bool cut = false;
    char c = 0;
    while (peek(c) && !is_space(c)) {
        if (bytes.size() == excerpt_limit) {
            cut = true;
            break;
        }
        bytes += c;
        ++p_;
    }
    return escaped(bytes, '"') + (cut ? "..." : "");
}

} // namespace testdata::perturb
