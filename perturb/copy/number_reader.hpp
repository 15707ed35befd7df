// The tokenizer of test input files: white-space separated signed 32-bit
// decimal numbers pulled from a stream in large blocks, with the line of
// each token for messages.
#ifndef TESTDATA_NUMBER_READER_HPP
#define TESTDATA_NUMBER_READER_HPP

#include "pieces/quick_number.hpp"
#include "pieces/tokenize.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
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

// Memory stays fixed whatever the size of the file: one block of input is
// held at a time.
class NumberReader {
public:
    // The block is left uninitialised: a file smaller than a block then
    // touches only the pages it needs. `tokenize` serves next_many().
    NumberReader(std::istream& in, std::size_t block, Tokenizer tokenize)
        : in_(in), size_(block == 0 ? 1 : block), buffer_(std::make_unique_for_overwrite<char[]>(size_)),
          tokenize_(tokenize)
    {
    }

    // Over the text from `first` to `last`, which stays the caller's: the
    // whole input, read in place.
    NumberReader(const char* first, const char* last, Tokenizer tokenize) noexcept
        : in_(no_stream()), size_(0), p_(first), end_(last), at_eof_(true), counted_(first), tokenize_(tokenize)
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

    // Up to `count` numbers into `values` by the tokenizer alone, which
    // takes well-formed short numbers well inside the block; returns how
    // many. Fewer than `count` means that next() must look at the next
    // token. A loop over this keeps the reader's position in a register,
    // where one over next() reloads it after every store of the caller's
    // output. Tokenizers may stop at different tokens, but each, followed
    // by next() where it stops, reads the same numbers.
    std::size_t next_many(std::int32_t* values, std::size_t count) noexcept
    {
        return took(tokenize_(p_, end_, values, count));
    }

    // Where the next byte stands in the stream, counted from its start.
    [[nodiscard]] std::uint64_t position() const noexcept
    {
        return p_ == nullptr ? 0 : block_start_ + static_cast<std::uint64_t>(p_ - buffer_.get());
    }

    // The input starts directly after a number: a first token that is not
    // one is shown as such.
    void follow_number() noexcept { spaced_ = false; }

    // Line feeds from `first` to `last`.
    static std::uint64_t newlines(const char* first, const char* last) noexcept;

private:
    static std::istream& no_stream() noexcept;

    // After a tokenizer took its numbers.
    std::size_t took(Tokenized taken) noexcept
    {
        if (taken.count != 0) {
            p_ = taken.end;
            ends_line_ = false;
            spaced_ = false;
        }
        return taken.count;
    }

    // Consumes nothing and returns false whenever next_token() must decide.
    bool quick(std::int32_t& value) { return took(quick_numbers(p_, end_, &value, 1)) == 1; }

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
    std::uint64_t block_start_ = 0; // the block's place in the input
    Tokenizer tokenize_;
};

} // namespace testdata::perturb

#endif
