// The tokenizer of test input files: white-space separated signed 32-bit
// decimal numbers pulled from a stream in large blocks, with the line of
// each token for messages.
#ifndef TESTDATA_NUMBER_READER_HPP
#define TESTDATA_NUMBER_READER_HPP

#include "char_class.hpp"
#include "cpu_features.hpp"
#include "simd.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace testdata::perturb {

// A number token as the reading rule sees it: optional sign, then digits,
// ending at the first byte that is not a digit.
struct Token {
    enum Kind { number, end, not_number, out_of_range, read_error } kind = end;
    std::int32_t value = 0;
};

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

// Memory stays fixed whatever the size of the file: one block of input is
// held at a time.
class NumberReader {
public:
    // The block is left uninitialised: a file smaller than a block then
    // touches only the pages it needs.
    NumberReader(std::istream& in, std::size_t block)
        : in_(in), size_(block == 0 ? 1 : block), buffer_(std::make_unique_for_overwrite<char[]>(size_))
    {
    }

    // The next number, into `value`; false at the end of the input or at a
    // token that is not a 32-bit number, which kind() then tells. Inline, so
    // that the common case (a little white space, then a number of 1 to 7
    // digits well inside the block) costs no call.
    bool next(std::int32_t& value)
    {
        if (quick(value)) {
            return true;
        }
        // The token comes back by value, so that `value` can stay in a
        // register of the caller's loop.
        const Token token = next_token();
        kind_ = token.kind;
        value = token.value;
        return token.kind == Token::number;
    }

    // What the last call of next() found.
    [[nodiscard]] Token::Kind kind() const noexcept { return kind_; }

    // The offending text after a not_number or out_of_range token, with
    // bytes that are not printable shown as \xHH and a long text cut.
    [[nodiscard]] const std::string& found() const noexcept { return found_; }

    // Line of the last token handed out, or of the failure just reported.
    // Lines are counted only when asked for, or when a block is let go: the
    // quick paths do not look for line feeds.
    [[nodiscard]] std::uint64_t line() const noexcept { return line_ + newlines(counted_, p_); }

    // Line at which the input ended: a final line feed does not begin a line.
    [[nodiscard]] std::uint64_t end_line() const noexcept { return ends_line_ ? line() - 1 : line(); }

    [[nodiscard]] int error_number() const noexcept { return error_number_; }

    // Whether the offending text just reported directly follows a number,
    // with no white space between: "1.5" is the number 1, then ".5".
    [[nodiscard]] bool follows_number() const noexcept { return !spaced_; }

    // Up to the first four bytes of the input, once the first token has
    // been read: where a byte order mark would stand.
    [[nodiscard]] std::string_view head() const noexcept { return {head_.data(), head_size_}; }

    // Up to `count` numbers into `values` by a quick path alone, which takes
    // well-formed numbers of 1 to 7 digits and a sign (the window path also
    // 8 digits unsigned) well inside the block; returns how many. Fewer than `count` means that next() must look at the
    // next token. A loop over this keeps the reader's position in a register, where one over next() reloads it after
    // every store of the caller's output. The paths may stop at different tokens ("12a" is the number 12 to the plain
    // path, a token to pass over to the SSE2 one), but each, followed by next() where it stops, reads the same numbers.
    std::size_t next_many(std::int32_t* values, std::size_t count) noexcept
    {
#ifdef TESTDATA_HAVE_SSE2
#ifdef TESTDATA_HAVE_BMI2
        if (bmi2_) {
            return next_many_sse2_bmi2(values, count);
        }
#endif
        return next_many_sse2(values, count);
#else
        return next_many_plain(values, count);
#endif
    }

    // One token at a time: white space byte by byte, then the number.
    std::size_t next_many_plain(std::int32_t* values, std::size_t count) noexcept
    {
        const char* p = p_;
        // Tokens may start before `stop`, with quick_room bytes readable.
        const char* const stop = end_ - p >= quick_room ? end_ - quick_room + 1 : p;
        std::size_t k = 0;
        for (; p < stop && k < count; ++k) {
            const char* const after = quick_number(p, values[k]);
            if (after == nullptr) {
                break;
            }
            p = after;
        }
        took(k, p);
        return k;
    }

#ifdef TESTDATA_HAVE_SSE2
    // Sixty-four bytes at a time: the white space, digits and signs of a
    // window are found at once, and its tokens are cut at those bits. Each
    // token's start then no longer waits on the parse of the one before,
    // which bounded the plain path.
    std::size_t next_many_sse2(std::int32_t* values, std::size_t count) noexcept;
#ifdef TESTDATA_HAVE_BMI2
    // The same compiled for BMI2; only where testdata::bmi2() says so.
    std::size_t next_many_sse2_bmi2(std::int32_t* values, std::size_t count) noexcept;
#endif
#endif

private:
    template <int> std::size_t next_many_windows(std::int32_t* values, std::size_t count) noexcept;

    // Bytes a quick path may look at from the start of a window or a token:
    // a window of 64; up to 16 blanks, a sign and an eight-byte step.
    static constexpr std::ptrdiff_t quick_room = 64;

    static std::uint64_t newlines(const char* first, const char* last) noexcept;

    // After k numbers were taken by a quick path, ending at `end`.
    void took(std::size_t k, const char* end) noexcept
    {
        if (k != 0) {
            p_ = end;
            ends_line_ = false;
            spaced_ = false;
        }
    }

    // At p, with quick_room bytes readable: up to 16 bytes of white space,
    // then a sign and 1 to 7 digits. Returns the end of the number, or
    // nullptr whenever next_token() must decide.
    static const char* quick_number(const char* p, std::int32_t& value) noexcept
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
        // The sign applied without a branch: (m ^ -1) + 1 is -m.
        const std::uint32_t flip = 0U - static_cast<std::uint32_t>(negative);
        value = static_cast<std::int32_t>((magnitude ^ flip) - flip);
        return p + length;
    }

    // Consumes nothing and returns false whenever next_token() must decide.
    bool quick(std::int32_t& value)
    {
        return next_many_plain(&value, 1) == 1;
    }

    Token next_token();
    Token next_across_blocks();
    bool refill();
    bool skip_space();
    bool peek(char& c);
    [[nodiscard]] Token end_token() const;
    std::string excerpt();

    std::istream& in_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool at_eof_ = false;
    bool failed_ = false;
    int error_number_ = 0;
    std::uint64_t line_ = 1;        // the line at counted_
    const char* counted_ = nullptr; // line feeds before it are in line_
    bool ends_line_ = false;
    std::string found_;
    Token::Kind kind_ = Token::number;
    bool spaced_ = true; // white space, or the start, since the last number
    std::array<char, 4> head_{};
    std::size_t head_size_ = 0;
    bool bmi2_ = testdata::bmi2();
};

} // namespace testdata::perturb

#endif
