#include "perturb.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <system_error>

namespace testdata::perturb {

namespace fs = std::filesystem;

std::string test_file_name(std::int64_t n)
{
    std::ostringstream text;
    text << n;
    return (n < 10 ? "input.0" : "input.") + text.str() + ".txt";
}

namespace {

// Spreads up to this bound give a divisor 2s + 1 of at most 32767; above it
// the divisor exceeds every draw, which is then its own remainder.
constexpr std::uint32_t table_spreads = 16384;

// ceil(2^32 / (2s + 1)) for each spread s: with it the remainder of a draw
// is two multiplications instead of a division, which cost a sixth of the
// time of a large file. Exact because draw and divisor are below 2^16
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019).
constexpr std::array<std::uint32_t, table_spreads> reciprocals = [] {
    std::array<std::uint32_t, table_spreads> table{};
    for (std::uint32_t spread = 2; spread < table_spreads; ++spread) {
        table[spread] = 0xFFFFFFFFU / (2 * spread + 1) + 1;
    }
    return table;
}();

} // namespace

std::int32_t perturb_value(std::int32_t x, RandomSource& rng)
{
    const std::int32_t q = x / 10;
    const auto spread = static_cast<std::uint32_t>(q > 2 ? q : 2);
    const std::uint32_t draw = rng.next();
    std::uint32_t r = draw;
    if (spread < table_spreads) {
        const std::uint32_t low = reciprocals[spread] * draw;
        r = static_cast<std::uint32_t>((std::uint64_t{low} * (2 * spread + 1)) >> 32);
    }
    const std::int64_t moved = std::int64_t{x} + r - spread;
    if (moved <= 1) {
        return 1;
    }
    if (moved > 1000) {
        return 1000;
    }
    return static_cast<std::int32_t>(moved);
}

namespace {

// Blank, tab, line feed, vertical tab, form feed and carriage return; a
// table costs one load where six comparisons took a tenth of the run.
constexpr std::array<bool, 256> space_bytes = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[c] = true;
    }
    return table;
}();

constexpr bool is_space(char c) noexcept
{
    return space_bytes[static_cast<unsigned char>(c)];
}

constexpr bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// A number token as the reading rule sees it: optional sign, then digits,
// ending at the first byte that is not a digit.
struct Token {
    enum Kind { number, end, not_number, out_of_range, read_error } kind = end;
    std::int32_t value = 0;
};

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
    if (not_digit == 0) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(std::countr_zero(not_digit)) / 8;
    if (length == 0) {
        return 0;
    }
    // Move the digits to the top so that the empty bytes read as leading
    // zeros, then combine pairs, quads and octets of digits.
    std::uint64_t digits = (word & 0x0F0F0F0F0F0F0F0FU) << (8 * (8 - length));
    digits = (digits * 2561) >> 8;
    digits = ((digits & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    value = static_cast<std::uint32_t>(((digits & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32);
    return length;
}

// The writer's hot loop copies eight bytes at a time and the count takes up
// to eleven; smaller blocks are rounded up to this.
constexpr std::size_t smallest_write_block = 16;

// Longest excerpt of offending input quoted in a message.
constexpr std::size_t excerpt_limit = 24;

// Pulls white-space separated signed 32-bit numbers from a stream in large
// blocks, so that memory stays fixed whatever the size of the file.
class NumberReader {
public:
    // The buffers are left uninitialised: a file smaller than a block then
    // touches only the pages it needs.
    NumberReader(std::istream& in, std::size_t chunk)
        : in_(in), size_(chunk == 0 ? 1 : chunk), buffer_(std::make_unique_for_overwrite<char[]>(size_))
    {
    }

    // The common case without the general path's bookkeeping: a little
    // white space, then a number of 1 to 7 digits, well inside the block.
    // Consumes nothing and returns false whenever next() must decide.
    bool quick(std::int32_t& value)
    {
        const char* p = p_;
        if (end_ - p < 32) {
            return false;
        }
        std::uint64_t newlines = 0;
        for (const char* const stop = p + 16; is_space(*p);) {
            newlines += *p == '\n' ? 1 : 0;
            if (++p == stop) {
                return false;
            }
        }
        const bool negative = *p == '-';
        p += negative || *p == '+' ? 1 : 0;
        std::uint32_t magnitude = 0;
        const std::size_t length = short_number(p, magnitude);
        if (length == 0) {
            return false;
        }
        p_ = p + length;
        line_ += newlines;
        ends_line_ = false;
        value = negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
        return true;
    }

    Token next()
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
        token.kind = Token::number;
        token.value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                         : static_cast<std::int64_t>(magnitude));
        return token;
    }

    // The offending text after a not_number or out_of_range token.
    [[nodiscard]] const std::string& found() const noexcept { return found_; }

    // Line of the last token handed out, or of the failure just reported.
    [[nodiscard]] std::uint64_t line() const noexcept { return line_; }

    // Line at which the input ended: a final line feed does not begin a line.
    [[nodiscard]] std::uint64_t end_line() const noexcept { return ends_line_ ? line_ - 1 : line_; }

    [[nodiscard]] int error_number() const noexcept { return error_number_; }

private:
    bool refill()
    {
        if (at_eof_ || failed_) {
            return false;
        }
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
        return got != 0;
    }

    // Moves to the next byte that is not white space; false at the end.
    bool skip_space()
    {
        for (;;) {
            while (p_ != end_) {
                const char c = *p_;
                if (!is_space(c)) {
                    return true;
                }
                if (c == '\n') {
                    ++line_;
                }
                ends_line_ = c == '\n';
                ++p_;
            }
            if (!refill()) {
                return false;
            }
        }
    }

    bool peek(char& c)
    {
        if (p_ == end_ && !refill()) {
            return false;
        }
        c = *p_;
        return true;
    }

    Token end_token() const
    {
        Token token;
        token.kind = failed_ ? Token::read_error : Token::end;
        return token;
    }

    // The slow path for a token that reaches the end of the block: gathers
    // its sign and significant digits byte by byte. A token of any length is
    // read this way, leading zeros included.
    Token next_across_blocks()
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

    // Up to excerpt_limit bytes of the offending token, for a message. Bytes
    // that are not printable ASCII are shown as \xHH, so that a binary file
    // cannot send control sequences to the user's terminal.
    std::string excerpt()
    {
        std::string text;
        char c = 0;
        std::size_t taken = 0;
        while (peek(c) && !is_space(c)) {
            if (taken == excerpt_limit) {
                text += "...";
                break;
            }
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
                text += c;
            } else {
                static constexpr std::string_view hex = "0123456789abcdef";
                text += "\\x";
                text += hex[byte >> 4];
                text += hex[byte & 0xF];
            }
            ++taken;
            ++p_;
        }
        return text;
    }

    std::istream& in_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool at_eof_ = false;
    bool failed_ = false;
    int error_number_ = 0;
    std::uint64_t line_ = 1;
    bool ends_line_ = false;
    std::string found_;
};

// The perturbed values, always 1 to 1000, each with a blank in front and
// padded so that one eight-byte copy, from the blank or from the first digit,
// writes any of them.
struct SmallNumber {
    static constexpr std::size_t copy_size = 8;
    std::array<char, copy_size + 1> text{};
    std::size_t length = 0; // blank included
};

constexpr std::array<SmallNumber, 1001> small_numbers = [] {
    std::array<SmallNumber, 1001> table{};
    for (std::size_t n = 0; n < table.size(); ++n) {
        std::array<char, 4> reversed{};
        std::size_t digits = 0;
        std::size_t rest = n;
        do {
            reversed[digits++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
        table[n].text[0] = ' ';
        for (std::size_t i = 0; i < digits; ++i) {
            table[n].text[1 + i] = reversed[digits - 1 - i];
        }
        table[n].length = 1 + digits;
    }
    return table;
}();

// Collects output in a large block and hands it to the stream in few writes.
class BlockWriter {
public:
    BlockWriter(std::ostream& out, std::size_t size)
        : out_(out), size_(size), buffer_(std::make_unique_for_overwrite<char[]>(size))
    {
    }

    void put(char c)
    {
        if (used_ == size_) {
            flush();
        }
        buffer_[used_++] = c;
    }

    // Direct access for the hot loop, which keeps its own cursor: stores
    // through a char pointer would otherwise force the writer's fields to be
    // reloaded after every byte.
    char* cursor() noexcept { return buffer_.get() + used_; }
    [[nodiscard]] std::size_t room() const noexcept { return size_ - used_; }
    void advance_to(const char* cursor) noexcept { used_ = static_cast<std::size_t>(cursor - buffer_.get()); }

    void put(std::int32_t value)
    {
        // 11 bytes hold any 32-bit value with its sign.
        if (size_ - used_ < 11) {
            flush();
        }
        char* first = buffer_.get() + used_;
        const auto result = std::to_chars(first, buffer_.get() + size_, value);
        used_ += static_cast<std::size_t>(result.ptr - first);
    }

    // Writes out what is held; false once the stream has failed, after
    // which nothing more is written.
    bool flush()
    {
        if (used_ != 0 && !failed_) {
            errno = 0;
            out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
            note_failure();
        }
        used_ = 0;
        return !failed_;
    }

    // Writes out everything down to the stream's own destination.
    bool finish()
    {
        if (flush()) {
            errno = 0;
            out_.flush();
            note_failure();
        }
        return !failed_;
    }

    [[nodiscard]] bool failed() const noexcept { return failed_; }
    [[nodiscard]] int error_number() const noexcept { return error_number_; }

private:
    std::ostream& out_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    int error_number_ = 0;

    void note_failure()
    {
        if (!failed_ && out_.fail()) {
            failed_ = true;
            error_number_ = errno;
        }
    }
};

Result bad_input(std::uint64_t line, std::string message)
{
    Result result;
    result.outcome = Outcome::bad_input;
    result.line = line;
    result.message = std::move(message);
    return result;
}

Result read_failure(const NumberReader& reader)
{
    Result result;
    result.outcome = Outcome::read_error;
    result.error_number = reader.error_number();
    return result;
}

Result write_failure(const BlockWriter& writer)
{
    Result result;
    result.outcome = Outcome::write_error;
    result.error_number = writer.error_number();
    return result;
}

std::string quoted(const std::string& text)
{
    return '"' + text + '"';
}

Result perturb_rows(NumberReader& reader, BlockWriter& writer, std::int32_t d, RandomSource& rng)
{
    for (int row = 1; row <= 2; ++row) {
        char* cursor = writer.cursor();
        const char* limit = cursor + writer.room();
        for (std::int32_t i = 0; i < d; ++i) {
            std::int32_t x = 0;
            if (!reader.quick(x)) {
                const Token value = reader.next();
                if (value.kind == Token::number) {
                    x = value.value;
                } else {
                    writer.advance_to(cursor);
                    const std::string where = " in row " + std::to_string(row);
                    const std::string which = "value " + std::to_string(i + 1) + " of " + std::to_string(d) + where;
                    switch (value.kind) {
                    case Token::end:
                        return bad_input(reader.end_line(), "expected " + std::to_string(d) + " values" + where +
                                                                ", found " + std::to_string(i));
                    case Token::not_number:
                        return bad_input(reader.line(),
                                         "expected a number as " + which + ", found " + quoted(reader.found()));
                    case Token::out_of_range:
                        return bad_input(reader.line(),
                                         which + ", " + quoted(reader.found()) + ", is outside the 32-bit range");
                    default:
                        return read_failure(reader);
                    }
                }
            }
            const SmallNumber& text = small_numbers[static_cast<std::size_t>(perturb_value(x, rng))];
            if (limit - cursor < static_cast<std::ptrdiff_t>(SmallNumber::copy_size)) {
                writer.advance_to(cursor);
                if (!writer.flush()) {
                    return write_failure(writer);
                }
                cursor = writer.cursor();
                limit = cursor + writer.room();
            }
            // The first value of a row goes without its blank.
            const std::size_t skip = i == 0 ? 1 : 0;
            std::memcpy(cursor, text.text.data() + skip, SmallNumber::copy_size);
            cursor += text.length - skip;
        }
        writer.advance_to(cursor);
        writer.put('\n');
    }
    return {};
}

} // namespace

Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, BlockSizes blocks)
{
    NumberReader reader(in, blocks.read);
    BlockWriter writer(out, std::max(blocks.write, smallest_write_block));

    const Token count = reader.next();
    switch (count.kind) {
    case Token::number:
        break;
    case Token::end:
        return bad_input(reader.end_line(), "expected the count, found end of file");
    case Token::not_number:
        return bad_input(reader.line(), "expected the count, found " + quoted(reader.found()));
    case Token::out_of_range:
        return bad_input(reader.line(), "the count " + quoted(reader.found()) + " is outside the 32-bit range");
    case Token::read_error:
        return read_failure(reader);
    }
    const std::int32_t d = count.value;
    writer.put(d);
    writer.put('\n');

    Result rows = perturb_rows(reader, writer, d, rng);
    if (rows.outcome != Outcome::ok) {
        return rows;
    }
    if (!writer.finish()) {
        return write_failure(writer);
    }
    return {};
}

namespace {

std::string reason(int error_number)
{
    return error_number != 0 ? std::strerror(error_number) : "Input/output error";
}

void report_failure(std::ostream& errors, const std::string& what, const std::string& why)
{
    errors << "perturb: " << what << ": " << why << '\n' << std::flush;
}

// The copy of one test is written to a temporary file beside its target and
// renamed over it only once it is complete, so that a failed run never
// leaves a truncated copy in place of a good one.
class StagedFile {
public:
    explicit StagedFile(const fs::path& target) : target_(target) {}
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    ~StagedFile() { discard(); }

    // Creates the temporary file; false with errno set when that fails.
    bool open()
    {
        // The name only has to differ from other files in the folder; the
        // clock and a counter make a collision with a concurrent run unlikely,
        // and an existing file of that name is never opened.
        static std::uint64_t counter = 0;
        const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::ostringstream name;
            name << '.' << target_.filename().string() << '.' << std::hex << (ticks + counter++) << ".tmp";
            const fs::path candidate = target_.parent_path() / name.str();
            std::error_code ec;
            if (fs::exists(fs::symlink_status(candidate, ec))) {
                continue;
            }
            errno = 0;
            stream_.open(candidate, std::ios::out | std::ios::trunc);
            if (!stream_.is_open()) {
                return false;
            }
            path_ = candidate;
            return true;
        }
        errno = EEXIST;
        return false;
    }

    std::ofstream& stream() { return stream_; }

    // Closes the file and renames it over the target; false with a reason.
    bool commit(std::string& why)
    {
        errno = 0;
        stream_.close();
        if (stream_.fail()) {
            why = reason(errno);
            return false;
        }
        std::error_code ec;
        fs::rename(path_, target_, ec);
        if (ec) {
            why = ec.message();
            return false;
        }
        path_.clear();
        return true;
    }

    void discard()
    {
        if (stream_.is_open()) {
            stream_.close();
        }
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove(path_, ec);
            path_.clear();
        }
    }

private:
    fs::path target_;
    fs::path path_;
    std::ofstream stream_;
};

bool is_missing(const std::string& name, int error_number)
{
    if (error_number == ENOENT) {
        return true;
    }
    std::error_code ec;
    return error_number == 0 && fs::symlink_status(name, ec).type() == fs::file_type::not_found;
}

} // namespace

int run(RandomSource& rng, std::ostream& report, std::ostream& errors)
{
    for (std::int64_t n = 1;; ++n) {
        const std::string name = test_file_name(n);
        errno = 0;
        std::ifstream in(name);
        if (!in.is_open()) {
            const int error_number = errno;
            if (is_missing(name, error_number)) {
                return 0; // a missing file ends the series
            }
            report_failure(errors, name, reason(error_number));
            return 1;
        }

        const fs::path target = fs::path("_private") / name;
        StagedFile copy(target);
        if (!copy.open()) {
            report_failure(errors, target.string(), reason(errno));
            return 1;
        }
        const Result result = perturb_stream(in, copy.stream(), rng);
        in.close();
        switch (result.outcome) {
        case Outcome::ok:
            break;
        case Outcome::bad_input:
            report_failure(errors, name + ':' + std::to_string(result.line), result.message);
            return 1;
        case Outcome::read_error:
            report_failure(errors, name, reason(result.error_number));
            return 1;
        case Outcome::write_error:
            report_failure(errors, target.string(), reason(result.error_number));
            return 1;
        }
        std::string why;
        if (!copy.commit(why)) {
            report_failure(errors, target.string(), why);
            return 1;
        }

        errno = 0;
        report << "Test " << name << " ok!" << std::endl;
        if (!report) {
            report_failure(errors, "write error", reason(errno));
            return 1;
        }
    }
}

} // namespace testdata::perturb
