#include "generate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

namespace testdata::generate {

std::string base_name(std::string_view program_path)
{
#ifdef _WIN32
    const auto cut = program_path.find_last_of('\\');
#else
    const auto cut = program_path.find_last_of("/\\");
#endif
    return std::string(cut == std::string_view::npos ? program_path : program_path.substr(cut + 1));
}

namespace {

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

constexpr bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An argument as it may be shown on a terminal: bytes that are not
// printable ASCII appear as \xHH.
std::string shown(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\') {
            out += c;
        } else {
            static constexpr std::string_view hex = "0123456789abcdef";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out + "'";
}

enum class CountError { none, not_a_number, out_of_range };

// Leading white space and one sign, then decimal digits up to the end.
CountError parse_count(std::string_view text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (negative || text[i] == '+')) {
        ++i;
    }
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i == digits || i != text.size()) {
        return CountError::not_a_number;
    }
    // from_chars takes the minus sign but not the plus sign.
    const char* first = text.data() + digits - (negative ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        return CountError::out_of_range;
    }
    return ec == std::errc{} && ptr == text.data() + text.size() ? CountError::none : CountError::not_a_number;
}

void refuse(std::ostream& errors, const std::string& why)
{
    errors << "generate: " << why << '\n' << std::flush;
}

} // namespace

Request parse_arguments(const std::vector<std::string_view>& args, std::ostream& errors)
{
    Request request;
    if (args.size() != 2) {
        request.usage = true;
        return request;
    }
    Counts counts;
    std::int32_t* targets[] = {&counts.b, &counts.g};
    const char* names[] = {"B", "G"};
    for (std::size_t k = 0; k < 2; ++k) {
        switch (parse_count(args[k], *targets[k])) {
        case CountError::none:
            break;
        case CountError::not_a_number:
            refuse(errors,
                   std::string("invalid count ") + names[k] + ": " + shown(args[k]) + " is not a whole decimal number");
            return request;
        case CountError::out_of_range:
            refuse(errors, std::string("invalid count ") + names[k] + ": " + shown(args[k]) +
                               " is outside -2147483648 to 2147483647");
            return request;
        }
    }
    const std::int64_t n = std::int64_t{counts.b} + counts.g;
    const std::string given = " (B = " + std::to_string(counts.b) + ", G = " + std::to_string(counts.g) + ")";
    if (n > int32_max || n < int32_min) {
        refuse(errors, "N = B + G = " + std::to_string(n) + " is outside -2147483648 to 2147483647" + given);
        return request;
    }
    if (n < 0) {
        refuse(errors, "N = B + G = " + std::to_string(n) + " is negative" + given);
        return request;
    }
    if (counts.b > 0 && counts.g < 0) {
        refuse(errors, "G must not be negative when B is positive" + given);
        return request;
    }
    request.counts = counts;
    return request;
}

int print_usage(std::string_view base, std::ostream& out, std::ostream& errors)
{
    errno = 0;
    out << "Usage: " << std::endl;
    out << "  " << base << " B G" << std::endl;
    out << "    (N = B + G)" << std::endl;
    if (!out) {
        const int error_number = errno;
        refuse(errors,
               std::string("write error: ") + (error_number != 0 ? std::strerror(error_number) : "Input/output error"));
    }
    return 1;
}

namespace {

// A draw is below this, so no slot beyond the first this many still of
// kind G can be chosen in one step.
constexpr std::size_t window = std::size_t{RandomSource::max_value} + 1;

// Entries are appended as the window slides and compacted when full; twice
// the window keeps compaction, which costs one pass, to once per `window`
// draws at least.
constexpr std::size_t capacity = 2 * window;

// Live entries are counted per word and per group of this many words' worth,
// so that a selection counts off at most 32 groups, 32 words and 63 bits, in
// arrays small enough for the nearest cache. Measured with generate 1000000
// 1000000: a Fenwick tree over the entries, whose lookups went further out,
// took 186 ms against 82 ms.
constexpr std::size_t group_entries = 2048;

} // namespace

Selection::Selection(std::int32_t b, std::int32_t n)
    : b_(b), n_(n), index_(capacity), live_(capacity / 64), word_live_(capacity / 64),
      group_live_(capacity / group_entries)
{
    const auto initial = std::min<std::size_t>(static_cast<std::size_t>(n), window);
    for (std::size_t e = 0; e < initial; ++e) {
        index_[e] = static_cast<std::int32_t>(e);
    }
    used_ = initial;
    frontier_ = static_cast<std::int32_t>(initial);
    mark_front_live(initial);
}

void Selection::set_live(std::size_t entry)
{
    live_[entry / 64] |= std::uint64_t{1} << (entry % 64);
    ++word_live_[entry / 64];
    ++group_live_[entry / group_entries];
}

void Selection::clear_live(std::size_t entry)
{
    live_[entry / 64] &= ~(std::uint64_t{1} << (entry % 64));
    --word_live_[entry / 64];
    --group_live_[entry / group_entries];
}

// The entry that has exactly `rank` live entries before it: whole groups are
// counted off, then whole words, then single bits.
std::size_t Selection::select(std::uint32_t rank) const
{
    std::size_t group = 0;
    while (rank >= group_live_[group]) {
        rank -= group_live_[group];
        ++group;
    }
    // The counts are kept rather than computed: without a population-count
    // instruction in the baseline x86-64 set, std::popcount is a library call.
    std::size_t word = group * (group_entries / 64);
    while (rank >= word_live_[word]) {
        rank -= word_live_[word];
        ++word;
    }
    std::uint64_t bits = live_[word];
    for (; rank != 0; --rank) {
        bits &= bits - 1;
    }
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

void Selection::mark_front_live(std::size_t count)
{
    std::fill(live_.begin(), live_.end(), std::uint64_t{0});
    std::fill(word_live_.begin(), word_live_.end(), std::uint8_t{0});
    std::fill(group_live_.begin(), group_live_.end(), 0U);
    const std::size_t full = count / 64;
    std::fill_n(live_.begin(), full, ~std::uint64_t{0});
    std::fill_n(word_live_.begin(), full, std::uint8_t{64});
    for (std::size_t e = full * 64; e < count; ++e) {
        live_[e / 64] |= std::uint64_t{1} << (e % 64);
        ++word_live_[e / 64];
    }
    for (std::size_t group = 0; group < group_live_.size(); ++group) {
        const std::size_t first = group * group_entries;
        group_live_[group] = static_cast<std::uint32_t>(std::min(group_entries, count - std::min(count, first)));
    }
}

void Selection::compact()
{
    std::size_t kept = 0;
    for (std::size_t e = 0; e < used_; ++e) {
        if ((live_[e / 64] >> (e % 64) & 1U) != 0) {
            index_[kept++] = index_[e];
        }
    }
    used_ = kept;
    mark_front_live(kept);
}

void Selection::choose(RandomSource& rng)
{
    if (b_ == n_) {
        // Every slot becomes kind B whatever the draws; they are still made.
        for (std::int32_t k = 0; k < b_; ++k) {
            rng.next();
        }
        used_ = 0;
        frontier_ = n_;
        cursor_ = 0;
        return;
    }
    for (std::int32_t k = 0; k < b_; ++k) {
        // Slots still of kind G; the window holds the first min(32768, that).
        const auto remaining = static_cast<std::uint32_t>(n_ - k);
        clear_live(select(rng.next() % remaining));
        if (frontier_ < n_) {
            if (used_ == capacity) {
                compact();
            }
            index_[used_] = frontier_++;
            set_live(used_);
            ++used_;
        }
    }
    compact();
    cursor_ = 0;
}

std::uint8_t Selection::kind_of(std::int32_t i)
{
    if (i >= frontier_) {
        return kind_g;
    }
    // After choose() the live entries are exactly the window's slots, in
    // index order, at the front.
    if (cursor_ < used_ && index_[cursor_] == i) {
        ++cursor_;
        return kind_g;
    }
    return kind_b;
}

namespace {

// "G 100\n" to "G 200\n", padded to eight bytes so that one fixed-size copy
// writes any line; the letter is patched for kind B.
struct Line {
    std::array<char, 8> text{};
};

constexpr std::array<Line, 101> lines = [] {
    std::array<Line, 101> table{};
    for (std::size_t v = 0; v < table.size(); ++v) {
        const std::size_t value = 100 + v;
        table[v].text = {'G',
                         ' ',
                         static_cast<char>('0' + value / 100),
                         static_cast<char>('0' + value / 10 % 10),
                         static_cast<char>('0' + value % 10),
                         '\n',
                         0,
                         0};
    }
    return table;
}();
constexpr std::size_t line_length = 6;

// Output goes out in blocks of this size, not a line at a time: the bytes
// are the same, and a flush per line costs a system call per line.
constexpr std::size_t block_size = std::size_t{1} << 20;

class Listing {
public:
    // Left uninitialised: a short listing touches only the pages it needs.
    explicit Listing(std::ostream& out) : out_(out), buffer_(std::make_unique_for_overwrite<char[]>(block_size)) {}

    char* cursor() noexcept { return buffer_.get() + used_; }
    char* limit() noexcept { return buffer_.get() + block_size; }
    void advance_to(const char* cursor) noexcept { used_ = static_cast<std::size_t>(cursor - buffer_.get()); }

    // Writes out the block; false, with the reason kept, once a write fails.
    bool flush()
    {
        if (used_ != 0) {
            errno = 0;
            out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
            used_ = 0;
        }
        return check();
    }

    bool finish()
    {
        if (flush()) {
            errno = 0;
            out_.flush();
        }
        return check();
    }

    [[nodiscard]] int error_number() const noexcept { return error_number_; }

private:
    bool check()
    {
        if (out_.fail() && error_number_ == 0) {
            error_number_ = errno != 0 ? errno : EIO;
        }
        return !out_.fail();
    }

    std::ostream& out_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_number_ = 0;
};

void put_slot(char*& cursor, const Slot& slot)
{
    std::memcpy(cursor, lines[static_cast<std::size_t>(slot.value - 100)].text.data(), 8);
    if (slot.kind == kind_b) {
        *cursor = 'B';
    }
    cursor += line_length;
}

} // namespace

Result write_listing(Counts counts, RandomSource& rng, std::ostream& out)
{
    const std::int32_t n = counts.b + counts.g;
    Selection selection(counts.b, n);
    selection.choose(rng);

    Listing listing(out);
    char* cursor = listing.cursor();
    cursor = std::to_chars(cursor, listing.limit(), n).ptr;
    *cursor++ = '\n';

    Result result;
    const char* limit = listing.limit() - 8;
    for (std::int32_t i = 0; i < n; ++i) {
        if (cursor > limit) {
            listing.advance_to(cursor);
            if (!listing.flush()) {
                result.outcome = Outcome::write_error;
                break;
            }
            cursor = listing.cursor();
        }
        Slot slot;
        slot.kind = selection.kind_of(i);
        slot.value = 100 + static_cast<std::int32_t>(rng.next() % 101);
        put_slot(cursor, slot);
    }
    if (result.outcome == Outcome::ok) {
        listing.advance_to(cursor);
        if (!listing.finish()) {
            result.outcome = Outcome::write_error;
        }
    }
    result.error_number = listing.error_number();
    return result;
}

int print_listing(Counts counts, RandomSource& rng, std::ostream& out, std::ostream& errors)
{
    const Result result = write_listing(counts, rng, out);
    if (result.outcome == Outcome::ok) {
        return 0;
    }
    refuse(errors, std::string("write error: ") + std::strerror(result.error_number));
    return 1;
}

} // namespace testdata::generate
