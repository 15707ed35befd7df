#include "perturb.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

namespace testdata::perturb {

namespace fs = std::filesystem;

std::string test_file_name(std::int64_t n)
{
    std::ostringstream text;
    text << n;
    return (n < 10 ? "input.0" : "input.") + text.str() + ".txt";
}

std::int32_t perturb_value(std::int32_t x, RandomSource& rng)
{
    const std::int32_t q = x / 10;
    const std::int64_t spread = q > 2 ? q : 2;
    const auto r = static_cast<std::int64_t>(rng.next() % static_cast<std::uint64_t>(2 * spread + 1));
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

constexpr bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// A number token as the reading rule sees it: optional sign, then digits,
// ending at the first byte that is not a digit.
struct Token {
    enum Kind { number, end, not_number, out_of_range, read_error } kind = end;
    std::int32_t value = 0;
    std::string text; // what was found, for messages
};

// Longest excerpt of offending input quoted in a message.
constexpr std::size_t excerpt_limit = 24;

// Pulls white-space separated signed 32-bit numbers from a stream in large
// blocks, so that memory stays fixed whatever the size of the file.
class NumberReader {
public:
    NumberReader(std::istream& in, std::size_t chunk) : in_(in), buffer_(chunk == 0 ? 1 : chunk) {}

    Token next()
    {
        if (!skip_space()) {
            return end_token();
        }
        const char* q = p_;
        if (*q == '+' || *q == '-') {
            ++q;
        }
        while (q != end_ && is_digit(*q)) {
            ++q;
        }
        if (q == end_ && !at_eof_) {
            return next_across_blocks(); // the token may go on in the next block
        }
        Token token;
        const bool signed_token = *p_ == '+' || *p_ == '-';
        if (q == p_ + (signed_token ? 1 : 0)) {
            token.kind = Token::not_number;
            token.text = excerpt();
            return token;
        }
        // from_chars takes a minus sign but not a plus sign.
        const char* first = *p_ == '+' ? p_ + 1 : p_;
        const auto [ptr, ec] = std::from_chars(first, q, token.value);
        if (ec != std::errc{} || ptr != q) {
            token.kind = Token::out_of_range;
            token.text = excerpt();
            return token;
        }
        p_ = q;
        ends_line_ = false;
        token.kind = Token::number;
        return token;
    }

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
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (in_.bad()) {
            failed_ = true;
            error_number_ = errno;
            return false;
        }
        at_eof_ = in_.eof() || got == 0;
        p_ = buffer_.data();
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
            token.text = shown + excerpt();
            return token;
        }
        ends_line_ = false;
        if (significant == 0) {
            number[length++] = '0';
        }
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + length, token.value);
        if (ec != std::errc{} || ptr != number.data() + length) {
            token.kind = Token::out_of_range;
            token.text = cut ? shown + "..." : shown;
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
    std::vector<char> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool at_eof_ = false;
    bool failed_ = false;
    int error_number_ = 0;
    std::uint64_t line_ = 1;
    bool ends_line_ = false;
};

// Collects output in a large block and hands it to the stream in few writes.
class BlockWriter {
public:
    explicit BlockWriter(std::ostream& out) : out_(out) {}

    void put(char c)
    {
        if (used_ == buffer_.size()) {
            flush();
        }
        buffer_[used_++] = c;
    }

    void put(std::int32_t value)
    {
        // 11 bytes hold any 32-bit value with its sign.
        if (buffer_.size() - used_ < 11) {
            flush();
        }
        char* first = buffer_.data() + used_;
        const auto result = std::to_chars(first, buffer_.data() + buffer_.size(), value);
        used_ += static_cast<std::size_t>(result.ptr - first);
    }

    // Writes out what is held; false once the stream has failed, after
    // which nothing more is written.
    bool flush()
    {
        if (used_ != 0 && !failed_) {
            errno = 0;
            out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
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
    std::array<char, std::size_t{1} << 16> buffer_{};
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

std::string quoted(const std::string& text) { return '"' + text + '"'; }

} // namespace

Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, std::size_t chunk)
{
    NumberReader reader(in, chunk);
    BlockWriter writer(out);

    const Token count = reader.next();
    switch (count.kind) {
    case Token::number:
        break;
    case Token::end:
        return bad_input(reader.end_line(), "expected the count, found end of file");
    case Token::not_number:
        return bad_input(reader.line(), "expected the count, found " + quoted(count.text));
    case Token::out_of_range:
        return bad_input(reader.line(), "the count " + quoted(count.text) + " is outside the 32-bit range");
    case Token::read_error:
        return read_failure(reader);
    }
    const std::int32_t d = count.value;
    writer.put(d);
    writer.put('\n');

    for (int row = 1; row <= 2; ++row) {
        for (std::int32_t i = 0; i < d; ++i) {
            const Token value = reader.next();
            if (value.kind != Token::number) {
                const std::string where = " in row " + std::to_string(row);
                const std::string which = "value " + std::to_string(i + 1) + " of " + std::to_string(d) + where;
                switch (value.kind) {
                case Token::end:
                    return bad_input(reader.end_line(), "expected " + std::to_string(d) + " values" + where +
                                                            ", found " + std::to_string(i));
                case Token::not_number:
                    return bad_input(reader.line(), "expected a number as " + which + ", found " + quoted(value.text));
                case Token::out_of_range:
                    return bad_input(reader.line(), which + ", " + quoted(value.text) + ", is outside the 32-bit range");
                default:
                    return read_failure(reader);
                }
            }
            if (i != 0) {
                writer.put(' ');
            }
            writer.put(perturb_value(value.value, rng));
            if (writer.failed()) {
                return write_failure(writer);
            }
        }
        writer.put('\n');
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
