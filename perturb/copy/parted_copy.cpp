// The parts of a large test: where each starts and ends, their reading and
// tokenizing, their numbering in order, their formatting, and the copy's
// own thread, which writes them; a fault, or a token too long for a part,
// is left to reading in order.
#include "parted_copy.hpp"

#include "char_class.hpp"
#include "descriptor_buffer.hpp"
#include "error_number.hpp"
#include "kernels/perturb_kernels.hpp"
#include "number_reader.hpp"
#include "value_texts.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace testdata::perturb {

namespace {

// Room kept from part to part, left uninitialised: each slot's share of
// the window's buffers, made at once, holds every part that passes
// through it; only a token longer than the share's slack needs more.
template <class T> class Room {
public:
    void place(T* at, std::size_t capacity) noexcept
    {
        data_ = at;
        capacity_ = capacity;
    }

    // Room for `n`, keeping what is held where it grows.
    T* reserve(std::size_t n)
    {
        if (n > capacity_) {
            const std::size_t capacity = std::max(n, 2 * capacity_);
            auto grown = std::make_unique_for_overwrite<T[]>(capacity);
            std::copy_n(data_, size_, grown.get());
            own_ = std::move(grown);
            data_ = own_.get();
            capacity_ = capacity;
        }
        return data_;
    }
    [[nodiscard]] T* data() const noexcept { return data_; }
    T& operator[](std::size_t i) const noexcept { return data_[i]; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    void resize(std::size_t n)
    {
        reserve(n);
        size_ = n;
    }

private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::unique_ptr<T[]> own_;
};

// The window's buffers, kept for the life of the process and lent to one
// copy at a time: giving back megabytes that many threads touched flushes
// the address cache of every processor they ran on, which cost more than
// half of what the parts gained.
class WindowRoom {
public:
    // The buffers, of at least these sizes (in elements), or nullptr while
    // another copy holds them, or where there is no memory for them.
    static WindowRoom* take(std::size_t texts, std::size_t values, std::size_t copies)
    {
        WindowRoom* const room = the_room();
        const std::lock_guard hold(room->lock_);
        if (room->lent_.exchange(true)) {
            return nullptr;
        }
        try {
            room->ensure(texts, values, copies);
        } catch (const std::bad_alloc&) {
            // The copy is then read in order.
            room->give_back();
            return nullptr;
        }
        return room;
    }

    void give_back() noexcept { lent_.store(false); }

    // Frees the buffers, unless a copy holds them.
    static void free_unless_lent() noexcept
    {
        WindowRoom* room = nullptr;
        try {
            room = the_room();
        } catch (const std::bad_alloc&) {
            return; // there is none to free
        }
        const std::lock_guard hold(room->lock_);
        if (room->lent_.load()) {
            return;
        }
        room->texts_.reset();
        room->values_.reset();
        room->results_.reset();
        room->copies_.reset();
        room->texts_size_ = 0;
        room->values_size_ = 0;
        room->copies_size_ = 0;
    }

    char* texts() const noexcept { return texts_.get(); }
    std::int32_t* values() const noexcept { return values_.get(); }
    std::uint16_t* results() const noexcept { return results_.get(); }
    char* copies() const noexcept { return copies_.get(); }

private:
    static WindowRoom* the_room()
    {
        static auto* const room = new WindowRoom; // never destroyed
        return room;
    }

    void ensure(std::size_t texts, std::size_t values, std::size_t copies)
    {
        if (texts > texts_size_) {
            texts_ = std::make_unique_for_overwrite<char[]>(texts);
            texts_size_ = texts;
        }
        if (values > values_size_) {
            values_ = std::make_unique_for_overwrite<std::int32_t[]>(values);
            results_ = std::make_unique_for_overwrite<std::uint16_t[]>(values);
            values_size_ = values;
        }
        if (copies > copies_size_) {
            copies_ = std::make_unique_for_overwrite<char[]>(copies);
            copies_size_ = copies;
        }
    }

    std::mutex lock_;
    std::atomic<bool> lent_{false};
    std::unique_ptr<char[]> texts_;
    std::unique_ptr<std::int32_t[]> values_;
    std::unique_ptr<std::uint16_t[]> results_;
    std::unique_ptr<char[]> copies_;
    std::size_t texts_size_ = 0;
    std::size_t values_size_ = 0;
    std::size_t copies_size_ = 0;
};

struct Part {
    enum State { empty, tokenizing, tokenized, formatting, formatted } state = empty;
    Room<char> text; // from a byte before the part to a little past it
    // Tokenized: the numbers of the tokens that start in the part, up to
    // its first fault or the start of a token too long to hold, if any.
    Room<std::int32_t> values;
    bool faulted = false;
    // Numbered: its first value's place in the rows, and how many of its
    // values the rows take.
    std::uint64_t first_index = 0;
    std::size_t used = 0;
    // Formatted.
    Room<std::uint16_t> results;
    Room<char> copy;
};

class PartedRows final : public SharedWork {
public:
    PartedRows(PartSource& source, std::uint64_t start, std::int32_t d, RandomSource rng, const KernelSet& kernels,
               PartPlan plan)
        : source_(source), start_(start), d_(d), rng_(rng), kernels_(kernels),
          part_bytes_(std::max<std::size_t>(plan.part_bytes, 1)), parts_(std::max<std::size_t>(plan.window, 1)),
          end_(std::max(source.size(), start)),
          total_parts_(std::max<std::uint64_t>(1, (end_ - start + part_bytes_ - 1) / part_bytes_)),
          needed_(total_parts_)
    {
    }

    // Takes the window's buffers; false where another copy holds them.
    bool take_room()
    {
        const std::size_t text = part_bytes_ + text_slack;
        const std::size_t values = text / 2 + 1;
        const std::size_t copy = values * most_text + 2 + padded_copy_size;
        const std::size_t slots = parts_.size();
        room_ = WindowRoom::take(slots * text, slots * values, slots * copy);
        if (room_ == nullptr) {
            return false;
        }
        for (std::size_t k = 0; k < slots; ++k) {
            parts_[k].text.place(room_->texts() + k * text, text);
            parts_[k].values.place(room_->values() + k * values, values);
            parts_[k].results.place(room_->results() + k * values, values);
            parts_[k].copy.place(room_->copies() + k * copy, copy);
        }
        return true;
    }

    // The text a part reads past its nominal bytes: a byte before them,
    // and the rest of the token at their end, which most often takes far
    // less. A longer token is left to reading in order, so that no part
    // holds more than its share of the window.
    static constexpr std::size_t text_slack = std::size_t{1} << 13;

    void take_part() noexcept override
    {
        std::unique_lock lock(mutex_);
        ++inside_;
        while (!stopped_) {
            if (!do_one(lock)) {
                tasks_.wait(lock);
            }
        }
        --inside_;
        if (inside_ == 0) {
            owner_.notify_one();
        }
    }

    // The copy's result, or nothing where it is left to reading in order.
    std::optional<Result> write(std::ostream& out);

private:
    Part& slot(std::uint64_t k) { return parts_[k % parts_.size()]; }

    // One task, with the lock held on entry and exit: the oldest numbered
    // part formatted, or else the next part tokenized where the window has
    // room. False where none is ready.
    bool do_one(std::unique_lock<std::mutex>& lock);
    void tokenize(std::uint64_t k, Part& part);
    void format(Part& part);
    // Numbers the parts tokenized in order; finds the part that holds the
    // last value, or a fault in the rows, which leaves the copy to reading
    // in order.
    void number();
    // Whether part k may hold values of the rows: fewer than 2d values
    // start before it, at most a value for every two bytes of the parts
    // not yet numbered. No part is read past the rows.
    [[nodiscard]] bool rows_may_reach(std::uint64_t k) const noexcept;
    // `count` tasks are new.
    void post_tasks(std::uint64_t count);
    // The first white space at or after `from` in `text`, which holds the
    // bytes from `first` on, reading on as far as `last`: its place, or
    // `last` where there is none before it. False where a read failed.
    bool space_from(std::uint64_t from, std::uint64_t last, std::uint64_t first, Room<char>& text, std::uint64_t& at,
                    int& error);
    bool read_more(std::uint64_t first, Room<char>& text, std::size_t more, int& error);

    PartSource& source_;
    const std::uint64_t start_;
    const std::int32_t d_;
    const RandomSource rng_;
    const KernelSet& kernels_;
    const std::size_t part_bytes_;

    std::mutex mutex_;
    // Helpers wait for tasks, a thread each; the copy's own thread waits
    // for its next part, or a task, alone: waking every thread for every
    // change cost more than the parts' work.
    std::condition_variable tasks_;
    std::condition_variable owner_;
    bool owner_waits_ = false;
    std::vector<Part> parts_; // part k in slot k % size
    WindowRoom* room_ = nullptr;
    const std::uint64_t end_;
    const std::uint64_t total_parts_;
    std::uint64_t next_ = 0;     // the next part to tokenize
    std::uint64_t numbered_ = 0; // parts numbered
    std::uint64_t written_ = 0;  // parts written
    std::uint64_t needed_;       // parts the rows take
    std::uint64_t values_ = 0;   // values before part numbered_
    bool in_order_ = false;      // the copy is left to reading in order
    bool stopped_ = false;
    unsigned inside_ = 0; // helpers in take_part()
};

bool PartedRows::read_more(std::uint64_t first, Room<char>& text, std::size_t more, int& error)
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

bool PartedRows::space_from(std::uint64_t from, std::uint64_t last, std::uint64_t first, Room<char>& text,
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

void PartedRows::tokenize(std::uint64_t k, Part& part)
{
    part.values.resize(0);
    part.text.resize(0);
    part.faulted = false;
    // The text from one byte before the part's nominal start (where its
    // first token may begin) to a little past the next part's.
    const std::uint64_t nominal = start_ + k * part_bytes_;
    const std::uint64_t first = k == 0 ? nominal : nominal - 1;
    const std::uint64_t next_nominal = std::min(nominal + part_bytes_, end_);
    Room<char>& text = part.text;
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

void PartedRows::number()
{
    const std::uint64_t two_d = 2 * static_cast<std::uint64_t>(d_);
    while (!in_order_ && numbered_ < needed_ && numbered_ < next_) {
        Part& part = slot(numbered_);
        if (part.state != Part::tokenized) {
            return;
        }
        part.first_index = values_;
        const std::uint64_t room = two_d - values_;
        part.used = static_cast<std::size_t>(std::min<std::uint64_t>(part.values.size(), room));
        if (part.faulted && values_ + part.values.size() < two_d) {
            // A fault in the rows, whose place and wording, and whether a
            // failed write comes before it, reading in order tells.
            in_order_ = true;
            return;
        }
        values_ += part.used;
        ++numbered_;
        if (values_ == two_d) {
            needed_ = numbered_;
        } else if (numbered_ == total_parts_) {
            in_order_ = true; // the text ended before the rows did
        }
    }
}

bool PartedRows::rows_may_reach(std::uint64_t k) const noexcept
{
    const std::uint64_t most_a_part = part_bytes_ / 2 + 1;
    return values_ + (k - numbered_) * most_a_part < 2 * static_cast<std::uint64_t>(d_);
}

void PartedRows::format(Part& part)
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

void PartedRows::post_tasks(std::uint64_t count)
{
    if (count >= parts_.size()) {
        tasks_.notify_all();
    } else {
        for (std::uint64_t k = 0; k < count; ++k) {
            tasks_.notify_one();
        }
    }
    if (count != 0 && owner_waits_) {
        owner_.notify_one();
    }
}

bool PartedRows::do_one(std::unique_lock<std::mutex>& lock)
{
    if (stopped_ || in_order_) {
        return false;
    }
    for (std::uint64_t k = written_; k < numbered_; ++k) {
        Part& part = slot(k);
        if (part.state == Part::tokenized) {
            part.state = Part::formatting;
            lock.unlock();
            format(part);
            lock.lock();
            part.state = Part::formatted;
            if (k == written_ && owner_waits_) {
                owner_.notify_one();
            }
            return true;
        }
    }
    if (next_ < needed_ && next_ < written_ + parts_.size() && rows_may_reach(next_)) {
        const std::uint64_t k = next_++;
        Part& part = slot(k);
        part.state = Part::tokenizing;
        lock.unlock();
        tokenize(k, part);
        lock.lock();
        part.state = Part::tokenized;
        const std::uint64_t before = numbered_;
        number();
        post_tasks(in_order_ ? parts_.size() : numbered_ - before);
        return true;
    }
    return false;
}

std::optional<Result> PartedRows::write(std::ostream& out)
{
    std::unique_lock lock(mutex_, std::defer_lock);
    // On every way out, the helpers leave before the window goes back.
    const auto stop = [&]() noexcept {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        stopped_ = true;
        tasks_.notify_all();
        owner_.wait(lock, [this] { return inside_ == 0; });
        room_->give_back();
    };
    try {
        const std::string count = std::to_string(d_) + '\n';
        out.write(count.data(), static_cast<std::streamsize>(count.size()));
        lock.lock();
        while (!in_order_ && written_ < needed_ && out) {
            Part& part = slot(written_);
            if (written_ < numbered_ && part.state == Part::formatted) {
                lock.unlock();
                out.write(part.copy.data(), static_cast<std::streamsize>(part.copy.size()));
                lock.lock();
                part.state = Part::empty;
                ++written_;
                // Room for the next part to tokenize.
                post_tasks(1);
            } else if (!do_one(lock)) {
                owner_waits_ = true;
                owner_.wait(lock);
                owner_waits_ = false;
            }
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
    lock.unlock();
    if (out && in_order_) {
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
    WindowRoom::free_unless_lent();
}

std::optional<Result> write_parts(PartSource& source, std::uint64_t start, std::int32_t d, RandomSource rng,
                                  const KernelSet& kernels, std::ostream& out, PartPlan plan, PartHelpers* helpers)
{
    const auto rows = std::make_shared<PartedRows>(source, start, d, rng, kernels, plan);
    if (!rows->take_room()) {
        return std::nullopt;
    }
    if (helpers != nullptr && helpers->helpers() != 0) {
        helpers->offer(rows, std::min(helpers->helpers(), parts_helpers));
    }
    return rows->write(out);
}

} // namespace testdata::perturb
