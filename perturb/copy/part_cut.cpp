// Where a part starts and ends, and its reading and tokenizing.
#include "part_cut.hpp"

#include "char_class.hpp"
#include "error_number.hpp"
#include "kernels/perturb_kernels.hpp"
#include "number_reader.hpp"
#include "padded_text.hpp"
#include "value_texts.hpp"

#include <algorithm>
#include <cerrno>

namespace testdata::perturb {

PartShare part_share(std::size_t part_bytes) noexcept
{
    PartShare share;
    share.text = std::max<std::size_t>(part_bytes, 1) + PartCutter::text_slack;
    share.values = share.text / 2 + 1;
    share.copy = share.values * most_text + 2 + padded_copy_size;
    return share;
}

PartCutter::PartCutter(PartSource& source, std::uint64_t start, std::size_t part_bytes,
                       const KernelSet& kernels) noexcept
    : source_(source), start_(start), part_bytes_(std::max<std::size_t>(part_bytes, 1)),
      end_(std::max(source.size(), start)),
      parts_(std::max<std::uint64_t>(1, (end_ - start + part_bytes_ - 1) / part_bytes_)), kernels_(kernels)
{
}

bool PartCutter::read_more(std::uint64_t first, PartRoom<char>& text, std::size_t more, int& error) const
{
    const std::uint64_t at = first + text.size();
    if (at >= end_) {
        return false;
    }
    more = static_cast<std::size_t>(std::min<std::uint64_t>(more, end_ - at));
    const std::size_t held = text.size();
    text.resize(held + more);
    std::size_t got = 0;
    while (got < more) {
        const long long n = source_.read_at(at + got, text.data() + held + got, more - got);
        if (n < 0) {
            error = errno_or_eio();
            text.resize(held + got);
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(held + got);
    return got != 0;
}

bool PartCutter::space_from(std::uint64_t from, std::uint64_t last, std::uint64_t first, PartRoom<char>& text,
                            std::uint64_t& at, int& error) const
{
    for (std::uint64_t p = from; p < last; ++p) {
        if (p - first >= text.size() &&
            !read_more(first, text, static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 12, last - p)),
                       error)) {
            if (error != 0) {
                return false;
            }
            at = last;
            return true;
        }
        if (is_space(text[static_cast<std::size_t>(p - first)])) {
            at = p;
            return true;
        }
    }
    at = last;
    return true;
}

void PartCutter::tokenize(std::uint64_t k, Part& part) const
{
    part.values.resize(0);
    part.text.resize(0);
    part.faulted = false;
    // The text from one byte before the part's nominal start (where its
    // first token may begin) to a little past the next part's.
    const std::uint64_t nominal = start_ + k * part_bytes_;
    const std::uint64_t first = k == 0 ? nominal : nominal - 1;
    const std::uint64_t next_nominal = std::min(nominal + part_bytes_, end_);
    PartRoom<char>& text = part.text;
    int error = 0;
    read_more(first, text, static_cast<std::size_t>(next_nominal - first + 64), error);
    // Its tokens start after white space before the next part's start;
    // those of the last part run to the end of the text, and those of the
    // others to the white space after the token at the next part's start,
    // as far as the part's share of the window reaches.
    std::uint64_t begin = nominal;
    std::uint64_t end = end_;
    bool too_long = false;
    if (error == 0 && k != 0) {
        std::uint64_t space = 0;
        space_from(nominal - 1, next_nominal - 1, first, text, space, error);
        begin = space + 1;
    }
    if (error == 0 && begin >= next_nominal) {
        return; // no token starts in the part
    }
    if (error == 0 && k + 1 != parts_) {
        const std::uint64_t reach = std::min(end_, first + part_bytes_ + text_slack);
        if (space_from(next_nominal - 1, reach, first, text, end, error) && end == reach && reach != end_) {
            // A token longer than the share: the part ends where it
            // starts, and the token is read in order if the rows need it.
            too_long = true;
            end = next_nominal - 1;
            while (end > begin && !is_space(text[static_cast<std::size_t>(end - 1 - first)])) {
                --end;
            }
        }
    }
    if (error != 0) {
        part.faulted = true;
        return;
    }
    if (begin >= end) {
        part.faulted = too_long;
        return;
    }
    end = std::min<std::uint64_t>(end, first + text.size());
    char* const from = text.data() + (begin - first);
    const auto size = static_cast<std::size_t>(end - begin);

    NumberReader reader(from, from + size, kernels_.tokenize);
    // Each token takes at least two bytes, with the white space after it.
    const std::size_t most = size / 2 + 1;
    std::int32_t* const values = part.values.reserve(most);
    std::size_t n = 0;
    for (;;) {
        const std::size_t got = reader.next_many(values + n, most - n);
        n += got;
        if (got == 0) {
            std::int32_t value = 0;
            if (!reader.next(value)) {
                break;
            }
            values[n++] = value;
        }
    }
    part.values.resize(n);
    part.faulted = reader.kind() != Token::end || too_long;
}

} // namespace testdata::perturb
