// A large test copied in parts: where each part starts and ends, its
// reading and tokenizing, the numbering of the parts in order, their
// formatting, and the copy's own thread, which writes them in order. The
// parts pass through two ordered stages: tokenized by any thread and
// numbered in order by whichever finishes the next, then formatted by any
// thread and written in order; the pool's threads help as tasks. A fault,
// or a token too long for a part, is left to reading in order.
#include "parted_copy.hpp"

#include "char_class.hpp"
#include "descriptor_buffer.hpp"
#include "error_number.hpp"
#include "kernels/perturb_kernels.hpp"
#include "number_reader.hpp"
#include "ordered_stage.hpp"
#include "part_window.hpp"
#include "value_texts.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testdata::perturb {

namespace {

struct Part {
    PartRoom<char> text; // from a byte before the part to a little past it
    // Tokenized: the numbers of the tokens that start in the part, up to
    // its first fault or the start of a token too long to hold, if any.
    PartRoom<std::int32_t> values;
    bool faulted = false;
    // Numbered: its first value's place in the rows, and how many of its
    // values the rows take.
    std::uint64_t first_index = 0;
    std::size_t used = 0;
    // Formatted.
    PartRoom<std::uint16_t> results;
    PartRoom<char> copy;
};

class PartedCopy final : public SharedWork, public std::enable_shared_from_this<PartedCopy> {
public:
    PartedCopy(PartSource& source, std::uint64_t start, std::int32_t d, RandomSource rng, const KernelSet& kernels,
               PartPlan plan, PartHelpers* helpers)
        : source_(source), start_(start), d_(d), rng_(rng), kernels_(kernels),
          part_bytes_(std::max<std::size_t>(plan.part_bytes, 1)), parts_(std::max<std::size_t>(plan.window, 1)),
          end_(std::max(source.size(), start)),
          total_parts_(std::max<std::uint64_t>(1, (end_ - start + part_bytes_ - 1) / part_bytes_)),
          tokenized_(total_parts_, parts_.size(), OrderedStage::Places::freed_apart), formatted_(0, parts_.size()),
          needed_(total_parts_), helpers_(helpers),
          helpers_wanted_(helpers != nullptr ? std::min(helpers->helpers(), parts_helpers) : 0)
    {
        tokenized_.limit_claims(claim_limit());
        tokenized_.start_claims();
        formatted_.start_claims();
    }

    // Takes the window's buffers; false where another copy holds them.
    bool take_window()
    {
        const std::size_t text = part_bytes_ + text_slack;
        const std::size_t values = text / 2 + 1;
        const std::size_t copy = values * most_text + 2 + padded_copy_size;
        const std::size_t slots = parts_.size();
        window_ = PartWindow::take(slots * text, slots * values, slots * copy);
        if (window_ == nullptr) {
            return false;
        }
        for (std::size_t k = 0; k < slots; ++k) {
            parts_[k].text.place(window_->texts() + k * text, text);
            parts_[k].values.place(window_->values() + k * values, values);
            parts_[k].results.place(window_->results() + k * values, values);
            parts_[k].copy.place(window_->copies() + k * copy, copy);
        }
        return true;
    }

    // The text a part reads past its nominal bytes: a byte before them,
    // and the rest of the token at their end, which most often takes far
    // less. A longer token is left to reading in order, so that no part
    // holds more than its share of the window.
    static constexpr std::size_t text_slack = std::size_t{1} << 13;

    // A helper's take: tasks until none is ready.
    void take_part() noexcept override
    {
        for (;;) {
            while (do_one()) {
            }
            helpers_active_.fetch_sub(1);
            // A task that came as this helper left is its own.
            if (!do_one()) {
                return;
            }
            helpers_active_.fetch_add(1);
        }
    }

    // Writes the whole copy: its result, or nothing where it is left to
    // reading in order. Every helper is out of the parts, and the window
    // given back, once it returns or throws.
    std::optional<Result> write(std::ostream& out);

    // Hands a take to a helper where fewer are at work than wanted.
    void wake_helpers() noexcept;

private:
    Part& slot(std::uint64_t k) { return parts_[k % parts_.size()]; }

    // One task: the oldest numbered part formatted, or else the next part
    // tokenized where the window has room and the rows may reach it. False
    // where none is ready.
    bool do_one();
    void tokenize(std::uint64_t k, Part& part);
    void format(Part& part);
    // Numbers part k, the next in order once it is tokenized: places its
    // values in the rows, finds the part that holds the last value, or a
    // fault in the rows, which leaves the copy to reading in order. False
    // where no more parts are to be tokenized.
    bool number(std::uint64_t k);
    // The first part that the rows may not reach: fewer than 2d values
    // start before it, at most a value for every two bytes of the parts
    // not yet numbered. No part is read past the rows.
    [[nodiscard]] std::uint64_t claim_limit() const noexcept;
    void leave_to_reading_in_order() noexcept;
    // Stops the stages, waits until no thread is inside a part, and gives
    // the window back: nothing points into it from then on.
    void stop() noexcept;
    // The first white space at or after `from` in `text`, which holds the
    // bytes from `first` on, reading on as far as `last`: its place, or
    // `last` where there is none before it. False where a read failed.
    bool space_from(std::uint64_t from, std::uint64_t last, std::uint64_t first, PartRoom<char>& text,
                    std::uint64_t& at, int& error);
    bool read_more(std::uint64_t first, PartRoom<char>& text, std::size_t more, int& error);

    PartSource& source_;
    const std::uint64_t start_;
    const std::int32_t d_;
    const RandomSource rng_;
    const KernelSet& kernels_;
    const std::size_t part_bytes_;
    std::vector<Part> parts_; // part k in slot k % size
    PartWindow* window_ = nullptr;
    const std::uint64_t end_;
    const std::uint64_t total_parts_;
    OrderedStage tokenized_; // a part's place is freed once it is written
    OrderedStage formatted_; // slots added as parts are numbered
    // The numbering's own, on the thread that takes tokenized parts.
    std::uint64_t numbered_ = 0; // parts numbered
    std::uint64_t values_ = 0;   // values before part numbered_
    // Set by the numbering, read by the copy's own thread.
    std::atomic<std::uint64_t> needed_; // parts the rows take
    std::atomic<bool> in_order_{false}; // the copy is left to reading in order
    // The copy's own thread's.
    std::uint64_t written_ = 0;
    PartHelpers* const helpers_;
    const unsigned helpers_wanted_;
    std::atomic<unsigned> helpers_active_{0};
};

bool PartedCopy::read_more(std::uint64_t first, PartRoom<char>& text, std::size_t more, int& error)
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

bool PartedCopy::space_from(std::uint64_t from, std::uint64_t last, std::uint64_t first, PartRoom<char>& text,
                            std::uint64_t& at, int& error)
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

void PartedCopy::tokenize(std::uint64_t k, Part& part)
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
    if (error == 0 && k + 1 != total_parts_) {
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

void PartedCopy::format(Part& part)
{
    const std::size_t n = part.used;
    part.results.resize(n);
    RandomSource draws = rng_;
    draws.discard(part.first_index);
    kernels_.perturb_values(part.values.data(), part.results.data(), n, draws);
    char* cursor = part.copy.reserve(n * most_text + 2 + padded_copy_size);
    const auto d = static_cast<std::uint64_t>(d_);
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t g = part.first_index + j;
        const std::uint64_t text = value_texts[part.results[j]];
        if (g == 0 || g == d) {
            // A row's first value goes without its blank, and the second
            // row starts on a line of its own.
            if (g == d) {
                *cursor++ = '\n';
            }
            const std::uint64_t tail = packed_tail(text);
            std::memcpy(cursor, &tail, sizeof tail);
            cursor += packed_length(text) - 1;
        } else {
            std::memcpy(cursor, &text, sizeof text);
            cursor += packed_length(text);
        }
    }
    if (part.first_index + n == 2 * d) {
        *cursor++ = '\n';
    }
    part.copy.resize(static_cast<std::size_t>(cursor - part.copy.data()));
}

std::uint64_t PartedCopy::claim_limit() const noexcept
{
    const std::uint64_t most_a_part = part_bytes_ / 2 + 1;
    const std::uint64_t left = 2 * static_cast<std::uint64_t>(d_) - values_;
    return numbered_ + (left + most_a_part - 1) / most_a_part;
}

void PartedCopy::leave_to_reading_in_order() noexcept
{
    in_order_.store(true);
    formatted_.stop();
}

bool PartedCopy::number(std::uint64_t k)
{
    const std::uint64_t two_d = 2 * static_cast<std::uint64_t>(d_);
    Part& part = slot(k);
    part.first_index = values_;
    part.used = static_cast<std::size_t>(std::min<std::uint64_t>(part.values.size(), two_d - values_));
    if (part.faulted && values_ + part.values.size() < two_d) {
        // A fault in the rows, whose place and wording, and whether a
        // failed write comes before it, reading in order tells.
        leave_to_reading_in_order();
        return false;
    }
    values_ += part.used;
    ++numbered_;
    if (values_ != two_d && numbered_ == total_parts_) {
        leave_to_reading_in_order(); // the text ended before the rows did
        return false;
    }
    if (values_ == two_d) {
        needed_.store(numbered_);
    } else {
        tokenized_.limit_claims(claim_limit());
    }
    formatted_.add_slots(1);
    wake_helpers();
    return values_ != two_d;
}

bool PartedCopy::do_one()
{
    if (const auto k = formatted_.try_claim()) {
        format(slot(*k));
        formatted_.filled(*k);
        return true;
    }
    if (const auto k = tokenized_.try_claim()) {
        tokenize(*k, slot(*k));
        tokenized_.done(*k, [this](std::size_t next) { return number(next); });
        return true;
    }
    return false;
}

void PartedCopy::wake_helpers() noexcept
{
    if (helpers_active_.load() >= helpers_wanted_) {
        return;
    }
    helpers_active_.fetch_add(1);
    try {
        helpers_->offer(shared_from_this(), 1);
    } catch (const std::bad_alloc&) {
        helpers_active_.fetch_sub(1); // the copy's own thread does the work
    }
}

void PartedCopy::stop() noexcept
{
    tokenized_.stop();
    formatted_.stop();
    tokenized_.wait_idle();
    formatted_.wait_idle();
    for (Part& part : parts_) {
        part.text.place(nullptr, 0);
        part.values.place(nullptr, 0);
        part.results.place(nullptr, 0);
        part.copy.place(nullptr, 0);
    }
    window_->give_back();
}

std::optional<Result> PartedCopy::write(std::ostream& out)
{
    try {
        const std::string count = std::to_string(d_) + '\n';
        out.write(count.data(), static_cast<std::streamsize>(count.size()));
        wake_helpers();
        while (out && !in_order_.load() && written_ < needed_.load()) {
            if (formatted_.oldest_filled()) {
                const Part& part = slot(written_);
                out.write(part.copy.data(), static_cast<std::streamsize>(part.copy.size()));
                formatted_.release_oldest();
                // Room for the next part to tokenize.
                tokenized_.free_oldest();
                ++written_;
                wake_helpers();
            } else if (!do_one()) {
                formatted_.wait_for_oldest_or_slots();
            }
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
    if (out && in_order_.load()) {
        return std::nullopt;
    }
    if (!out.flush()) {
        Result result;
        result.outcome = Outcome::write_error;
        result.error_number = failure_reason(out);
        return result;
    }
    return Result{};
}

} // namespace

void give_back_part_window() noexcept
{
    PartWindow::free_unless_held();
}

std::optional<Result> write_copy_in_parts(PartSource& source, std::uint64_t start, std::int32_t d, RandomSource rng,
                                          const KernelSet& kernels, std::ostream& out, PartPlan plan,
                                          PartHelpers* helpers)
{
    const auto copy = std::make_shared<PartedCopy>(source, start, d, rng, kernels, plan,
                                                   helpers != nullptr && helpers->helpers() != 0 ? helpers : nullptr);
    if (!copy->take_window()) {
        return std::nullopt;
    }
    return copy->write(out);
}

} // namespace testdata::perturb
