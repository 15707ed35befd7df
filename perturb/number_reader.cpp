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

// Bit i set when byte i of the 64 at p is white space, or a sign; and the
// bytes that bar a token from the quick path: any byte that is no digit, no
// sign and no white space, and a sign that does not open its token or is
// all of it. The window's first byte counts as opening one.
struct WindowBits {
    std::uint64_t space;
    std::uint64_t sign;
    std::uint64_t barred;
};

TESTDATA_INLINE_BODY WindowBits window_bits(const char* p) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    // White space: the blank, and tab to carriage return (9 to 13), the
    // bytes less 9 that are at most 4 unsigned; digits likewise.
    const auto in_range = [&](__m128i bytes, char first, char span) {
        return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8(first)), _mm_set1_epi8(span)), zero);
    };
    // The four blocks' bits of one kind, as one 64-bit mask.
    const __m128i blocks[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))};
    const auto mask = [&](auto&& of) {
        std::uint64_t bits = 0;
        for (unsigned b = 0; b < 4; ++b) {
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(of(blocks[b])))) << (16 * b);
        }
        return bits;
    };
    const std::uint64_t space = mask([&](__m128i bytes) {
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), in_range(bytes, '\t', 4));
    });
    const std::uint64_t digit = mask([&](__m128i bytes) { return in_range(bytes, '0', 9); });
    const std::uint64_t sign = mask([](__m128i bytes) {
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')));
    });
    const std::uint64_t opens = space << 1 | 1U;
    const std::uint64_t barred = ~(space | digit | sign) | (sign & ~opens) | (sign & space >> 1);
    return {space, sign, barred};
}

// The value of the `length` (1 to 7) digits at p, all known to be digits.
// Up to four, the usual case, take two steps in 32 bits; more take three
// in 64: pairs, then quads, then octets combined at once.
TESTDATA_INLINE_BODY std::uint32_t number_value(const char* p, unsigned length) noexcept
{
    if (length <= 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, p, sizeof word);
        // The first digit is the lowest byte; shorter numbers get leading
        // zeros below it.
        std::uint32_t digits = (word & 0x0F0F0F0FU) << (8 * (4 - length));
        digits = (digits * 10 + (digits >> 8)) & 0x00FF00FFU;
        return (digits & 0xFFU) * 100 + (digits >> 16);
    }
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return digits_value(word, length);
}

} // namespace

// Compiled twice: for any x86-64, and for BMI2, whose shifts by a register
// and bit counts shorten every step.
template <int>
TESTDATA_INLINE_BODY std::size_t NumberReader::next_many_windows(std::int32_t* values, std::size_t count) noexcept
{
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    }
    const char* window = p_;
    const char* taken = p_; // the end of the last number taken
    std::size_t k = 0;
    while (k < count && end_ - window >= quick_room) {
        const WindowBits bits = window_bits(window);
        unsigned from = 0; // the window's bytes before this are done
        // The end of the last number taken, when the window is let go.
        const auto leave = [&] {
            taken = from != 0 ? window + from : taken;
        };
        for (;;) {
            const std::uint64_t text = ~bits.space >> from; // bytes of tokens
            if (text == 0) {
                leave();
                window += 64; // white space to the window's end
                break;
            }
            const unsigned start = from + static_cast<unsigned>(std::countr_zero(text));
            const std::uint64_t after = bits.space >> start;
            if (after == 0) {
                leave();
                // The token may run past the window: take it up again from
                // its start, unless it fills a whole window.
                if (start == 0) {
                    took(k, taken);
                    return k;
                }
                window += start;
                break;
            }
            const auto length = static_cast<unsigned>(std::countr_zero(after));
            // A sign, if any, opens the token: it is a digit short.
            const auto sign = static_cast<unsigned>(bits.sign >> start & 1U);
            const unsigned digits = length - sign;
            if (static_cast<unsigned>(std::countr_zero(bits.barred >> start)) < length || digits - 1 >= 7) {
                leave();
                took(k, taken);
                return k;
            }
            const std::uint32_t magnitude = number_value(window + start + sign, digits);
            const std::uint32_t flip = 0U - static_cast<std::uint32_t>(window[start] == '-');
            values[k++] = static_cast<std::int32_t>((magnitude ^ flip) - flip);
            from = start + length;
            if (k == count) {
                leave();
                break;
            }
        }
    }
    took(k, taken);
    return k;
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
