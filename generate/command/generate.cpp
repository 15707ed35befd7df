// The command line of generate, its usage text and the listing.
#include "generate.hpp"

#include "block_writer.hpp"
#include "char_class.hpp"
#include "diagnostics.hpp"
#include "escape.hpp"
#include "kernels/generate_kernels.hpp"
#include "listing/listing_lines.hpp"
#include "listing/selection.hpp"
#include "team/threaded_listing.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <ostream>

namespace testdata::generate {

// Turns the two arguments of the command line into checked counts and writes either the usage text
// or the listing. Counts go through the parser one by one, then through the rules on their sum,
// and the listing code relies on those checks when it adds them again in 32 bits. A listing is
// first tried on several threads where the plan has more than one, and otherwise made on the
// calling thread, with the random source and the output stream handed down from the caller.
// Failures to write come back as a result, which is turned into a message and an exit status at
// the end.
std::string base_name(std::string_view program_path)
{
    // Windows takes both as separators too: Git Bash and some launchers
    // pass the path with forward slashes.
    const auto cut = program_path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? program_path : program_path.substr(cut + 1));
}

namespace {

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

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
    while (i < text.size() && is_digit(text[i])) {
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

Diagnostics diagnostics(std::ostream& errors)
{
    return {"generate", errors};
}

} // namespace

Request parse_arguments(const std::vector<std::string_view>& args, std::ostream& errors)
{
    Request request;
    if (args.size() != 2) {
        request.usage = true;
        return request;
    }
    const Diagnostics refuse = diagnostics(errors);
    Counts counts;
    std::int32_t* targets[] = {&counts.b, &counts.g};
    const char* names[] = {"B", "G"};
    // B is examined before G and the first refusal returns, so at most one message is printed.
    for (std::size_t k = 0; k < 2; ++k) {
        switch (parse_count(args[k], *targets[k])) {
        case CountError::none:
            break;
        case CountError::not_a_number:
            refuse.report(std::string("invalid count ") + names[k] + ": " + quoted(args[k], '\'') +
                          " is not a whole decimal number");
            return request;
        case CountError::out_of_range:
            refuse.report(std::string("invalid count ") + names[k] + ": " + quoted(args[k], '\'') +
                          " is outside -2147483648 to 2147483647");
            return request;
        }
    }
    // Added in 64 bits, since two valid counts can overflow 32: 2147483647 and 1 give 2147483648,
    // which is then refused instead of wrapping.
    const std::int64_t n = std::int64_t{counts.b} + counts.g;
    const std::string given = " (B = " + std::to_string(counts.b) + ", G = " + std::to_string(counts.g) + ")";
    if (n > int32_max || n < int32_min) {
        refuse.report("N = B + G = " + std::to_string(n) + " is outside -2147483648 to 2147483647" + given);
        return request;
    }
    if (n < 0) {
        refuse.report("N = B + G = " + std::to_string(n) + " is negative" + given);
        return request;
    }
    // The sum alone does not catch this: B = 5 and G = -2 give N = 3. The reverse, B = -2 and G =
    // 5, is accepted.
    if (counts.b > 0 && counts.g < 0) {
        refuse.report("G must not be negative when B is positive" + given);
        return request;
    }
    // Set only here, so after a refusal both the counts and the usage flag are unset, which tells
    // it apart from the other two outcomes.
    request.counts = counts;
    return request;
}

int print_usage(std::string_view base, std::ostream& out, std::ostream& errors)
{
    out << "Usage: " << std::endl;
    out << "  " << base << " B G" << std::endl;
    out << "    (N = B + G)" << std::endl;
    // Each std::endl above has flushed, so a failed write already shows in the stream's state
    // here.
    diagnostics(errors).check_output(out);
    return 1;
}

namespace {

// Output goes out in blocks of this size, not a line at a time: the bytes
// are the same, and a flush per line costs a system call per line.
constexpr std::size_t block_size = std::size_t{1} << 20;

// The listing on the calling thread alone: the selection, then the lines a
// piece at a time into the writer's block.
WriteResult write_listing_here(Counts counts, RandomSource& rng, std::ostream& out, const KernelSet& kernels)
{
    const std::int32_t n = counts.b + counts.g;
    Selection selection(counts.b, n);
    // Draws from rng before any line does; moving it after the loop's draws would change the
    // listing for a given random sequence.
    selection.choose(rng, kernels.choose_slots);

    BlockWriter writer(out, block_size);
    writer.put(std::int64_t{n});
    writer.put('\n');

    KindScan kinds = selection.kinds();
    const ListingLines lines(kernels, selection.frontier(), n);
    char* cursor = writer.reserve(padded_copy_size);
    // With n = 0 the body never runs and the output is just the line with N.
    for (std::int32_t first = 0; first < n && cursor != nullptr;) {
        // Room for a whole piece is checked beforehand, as the lines are written through a bare
        // pointer. What has been written is committed before the flush, and the old cursor is
        // replaced by a newly reserved one.
        if (writer.limit() - cursor < static_cast<std::ptrdiff_t>(ListingLines::piece_room)) {
            writer.commit(cursor);
            writer.flush();
            cursor = writer.reserve(padded_copy_size);
            if (cursor == nullptr) {
                break;
            }
        }
        // The last piece may be short: if a piece were 4 lines, n = 10 would go out as 4, 4 and 2.
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(n - first, ListingLines::piece));
        cursor = lines.put(cursor, rng, kinds, first, count);
        first += static_cast<std::int32_t>(count);
    }
    // A null cursor means no room was given, so there is nothing to commit and the writer's result
    // is returned as it stands.
    if (cursor != nullptr) {
        writer.commit(cursor);
        writer.finish();
    }
    return writer.result();
}

} // namespace

WriteResult write_listing(Counts counts, RandomSource& rng, std::ostream& out, const KernelSet& kernels,
                          const WorkPlan& plan)
{
    if (plan.threads > 1) {
        // A failed write is still a result and is returned, not tried again. Only an empty one
        // falls through to the single thread, which starts from the first draw and the first byte,
        // so the same output depends on rng and out being untouched by then.
        if (const auto result = write_listing_on_threads(counts.b, counts.b + counts.g, rng, out, kernels, plan)) {
            return *result;
        }
    }
    return write_listing_here(counts, rng, out, kernels);
}

int print_listing(Counts counts, RandomSource& rng, std::ostream& out, std::ostream& errors, const KernelSet& kernels)
{
    const std::int32_t n = counts.b + counts.g;
    const WriteResult result = write_listing(counts, rng, out, kernels, plan_work(counts.b, n, 0));
    if (!result.failed) {
        return 0;
    }
    diagnostics(errors).report("write error", result.error_number);
    return 1;
}

} // namespace testdata::generate
