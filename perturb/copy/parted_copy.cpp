// A large test copied in parts (part_cut.hpp): the numbering of the parts
// in order, their formatting, and the copy's own thread, which writes them
// in order. The parts pass through two ordered stages: tokenized by any
// thread and numbered in order by whichever finishes the next, then
// formatted by any thread and written in order; the pool's threads help as
// tasks. A fault,
// or a token too long for a part, is left to reading in order.
#include "parted_copy.hpp"

#include "descriptor_buffer.hpp"
#include "kernels/perturb_kernels.hpp"
#include "ordered_stage.hpp"
#include "part_cut.hpp"
#include "part_window.hpp"
#include "value_texts.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testdata::perturb {

namespace {

// The most parts that one write takes.
constexpr std::size_t gathered_parts = 4;

class PartedCopy final : public SharedWork, public std::enable_shared_from_this<PartedCopy> {
public:
    PartedCopy(PartSource& source, std::uint64_t start, std::int32_t d, RandomSource rng, const KernelSet& kernels,
               PartPlan plan, PartHelpers* helpers)
        : cutter_(source, start, plan.part_bytes, kernels), d_(d), rng_(rng), kernels_(kernels),
          parts_(std::max<std::size_t>(plan.window, 1)), total_parts_(cutter_.parts()),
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
        const auto [text, values, copy] = part_share(cutter_.part_bytes());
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
    // Stops the stages, withdraws the copy from its helpers, waits until
    // no thread is inside a part, and gives the window back: nothing
    // points into it from then on.
    void stop() noexcept;
    const PartCutter cutter_;
    const std::int32_t d_;
    const RandomSource rng_;
    const KernelSet& kernels_;
    std::vector<Part> parts_; // part k in slot k % size
    PartWindow* window_ = nullptr;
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

void PartedCopy::format(Part& part)
{
    const std::size_t n = part.used;
    part.results.resize(n);
    RandomSource draws = rng_;
    draws.discard(part.first_index);
    kernels_.perturb_values(part.values.data(), part.results.data(), n, draws);
    char* cursor = part.copy.reserve(n * most_text + 2 + padded_copy_size);
    const auto d = static_cast<std::uint64_t>(d_);
    const std::uint64_t first = part.first_index;
    for (std::size_t j = 0; j < n;) {
        const std::uint64_t g = first + j;
        if (g == 0 || g == d) {
            // The second row starts on a line of its own.
            if (g == d) {
                *cursor++ = '\n';
            }
            cursor = put_first_value(cursor, part.results[j]);
            ++j;
            continue;
        }
        // To the end of the part or of the row.
        const std::uint64_t row_end = g < d ? d : 2 * d;
        const auto stop = static_cast<std::size_t>(std::min<std::uint64_t>(n, row_end - first));
        cursor = put_values(cursor, part.results.data() + j, stop - j);
        j = stop;
    }
    if (part.first_index + n == 2 * d) {
        *cursor++ = '\n';
    }
    part.copy.resize(static_cast<std::size_t>(cursor - part.copy.data()));
}

std::uint64_t PartedCopy::claim_limit() const noexcept
{
    const std::uint64_t most_a_part = cutter_.part_bytes() / 2 + 1;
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
        cutter_.tokenize(*k, slot(*k));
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
    // No helper comes to the copy from here on, so that what it points to
    // (the source, the window's buffers) may go once it is done.
    if (helpers_ != nullptr) {
        helpers_->withdraw(*this);
    }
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
            // Every part ready, in one write: a write's own cost was a
            // tenth of the copy's time, with the parts of 256 KiB.
            const std::size_t ready = formatted_.filled_from_oldest(
                static_cast<std::size_t>(std::min<std::uint64_t>(gathered_parts, needed_.load() - written_)));
            if (ready != 0) {
                std::array<std::string_view, gathered_parts> pieces;
                for (std::size_t k = 0; k < ready; ++k) {
                    const Part& part = slot(written_ + k);
                    pieces[k] = std::string_view(part.copy.data(), part.copy.size());
                }
                write_pieces(out, std::span(pieces.data(), ready));
                for (std::size_t k = 0; k < ready; ++k) {
                    formatted_.release_oldest();
                    // Room for the next part to tokenize.
                    tokenized_.free_oldest();
                }
                written_ += ready;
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
        return write_failure(WriteResult::of(out));
    }
    return Result{};
}

} // namespace

std::size_t part_share_bytes(std::size_t part_bytes) noexcept
{
    return part_share(part_bytes).bytes();
}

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
