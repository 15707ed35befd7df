// The number reader's buffering and line counts, and its general path:
// tokens near or across block ends, long numbers, malformed text and read
// failures.
#include "number_reader.hpp"

#include "descriptor_buffer.hpp"
#include "escape.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <istream>

namespace testdata::perturb {

namespace {

// Longest excerpt of offending input quoted in a message.
constexpr std::size_t excerpt_limit = 24;

} // namespace

std::istream& NumberReader::no_stream() noexcept
{
    // Never read: a reader over a text in place is at its end from the
    // start.
    static std::istream none(nullptr);
    return none;
}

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
    // eighth of a large file's time on an AMD EPYC of the Zen 4 generation
    // (bench/perturb.sh).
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
    if (end_ != nullptr) {
        block_start_ += static_cast<std::uint64_t>(end_ - buffer_.get());
    }
    in_.read(buffer_.get(), static_cast<std::streamsize>(size_));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (in_.bad()) {
        failed_ = true;
        error_number_ = failure_of(in_);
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
