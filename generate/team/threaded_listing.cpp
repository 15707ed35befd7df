// The listing on a team of threads that the calling thread is one of: the
// thread that finishes the next chunk or block in order stitches or writes
// it.
#include "threaded_listing.hpp"

#include "descriptor_buffer.hpp"
#include "kernels/generate_kernels.hpp"
#include "listing/listing_lines.hpp"
#include "ordered_stage.hpp"
#include "signal_free_thread.hpp"
#include "stitched_selection.hpp"
#include "window/slot_window.hpp"
#include "work_pool.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

namespace testdata::generate {

namespace {

// One run: what the team shares and the team's work, which the calling
// thread takes part in. Threads of the pool hold it while they
// take part, and may do so after the run: the last of them frees it.
class ThreadedListing final : public SharedWork {
public:
    ThreadedListing(std::int32_t b, std::int32_t n, std::uint32_t start, const KernelSet& kernels,
                    const WorkPlan& plan);
    ThreadedListing(const ThreadedListing&) = delete;
    ThreadedListing& operator=(const ThreadedListing&) = delete;

    // A thread of the team: its chunks, then its blocks.
    void take_part() noexcept override
    {
        const PipeSignalOfCaller::Taken pipe_signal(pipe_signal_);
        solve_chunks();
        make_blocks();
    }

    // Shares `share` (this run's) with the pool's threads and makes the
    // selection with them; false where no thread started. Nothing is
    // written yet.
    bool share_and_select(const std::shared_ptr<SharedWork>& share);

    // Writes the listing.
    WriteResult write(std::ostream& out);

    // Hands out no more chunks or blocks: the team's threads leave the
    // work as soon as they are done with what they have.
    void stop() noexcept
    {
        selection_work_.stop();
        listing_work_.stop();
    }

    // The selection's draws come first, one a step, then one per slot.
    [[nodiscard]] std::int64_t selection_draws() const noexcept { return std::max(b_, 0); }

    // The slots written, once write() returned.
    [[nodiscard]] std::int64_t written() const noexcept { return written_; }

private:
    void solve_chunks() noexcept;
    void make_blocks() noexcept;
    void solve_chunk(std::size_t task) noexcept;
    void make_block(std::size_t task) noexcept;
    bool write_block(std::size_t task) noexcept;
    [[nodiscard]] char* block_text(std::size_t task) const noexcept
    {
        return text_ + task % ring_ * layout_.block_room + header_room;
    }

    std::int32_t b_;
    std::int32_t n_;
    std::uint32_t start_; // the state before the first draw
    const KernelSet& kernels_;
    std::int64_t chunk_steps_;
    std::int64_t block_slots_;
    std::size_t ring_;
    TeamLayout layout_;
    unsigned threads_;

    // The windows' entries, and once the selection is stitched the blocks'
    // text, in one piece of memory: the blocks then mostly land on pages
    // that the windows have faulted in already, and it is given back in
    // one call.
    std::unique_ptr<std::int32_t[]> arena_;
    std::vector<SlotWindow> windows_;
    char* text_;
    std::vector<std::size_t> lengths_;
    StitchedSelection selection_;
    // Made once the selection is stitched, before the listing opens.
    std::unique_ptr<ListingLines> lines_;

    // What the thread that takes the blocks writes to, and what came of it.
    std::ostream* out_ = nullptr;
    WriteResult result_;
    std::int64_t written_ = 0;

    OrderedStage selection_work_;
    OrderedStage listing_work_;
    // Made on the calling thread: a block written to a closed pipe by
    // another ends the run as the caller's own write would.
    const PipeSignalOfCaller pipe_signal_;
};

// Everything the team touches is made here, or before the listing opens: a
// thread of the team allocates nothing.
ThreadedListing::ThreadedListing(std::int32_t b, std::int32_t n, std::uint32_t start, const KernelSet& kernels,
                                 const WorkPlan& plan)
    : b_(b), n_(n), start_(start), kernels_(kernels), chunk_steps_(plan.chunk_steps), block_slots_(plan.block_slots),
      ring_(plan.ring),
      // With b == n every slot is of kind B whatever the draws.
      layout_(lay_out_team(plan, b, n)), threads_(plan.threads), lengths_(ring_),
      // A window for each chunk of the ring, so that none is reused before
      // it is stitched; without chunks the ring is never used, and still
      // needs a place.
      selection_work_(layout_.chunks, std::max<std::size_t>(1, layout_.windows)), listing_work_(layout_.blocks, ring_)
{
    arena_ = std::make_unique_for_overwrite<std::int32_t[]>(layout_.arena_entries);
    windows_.reserve(layout_.windows);
    while (windows_.size() < layout_.windows) {
        windows_.emplace_back(0, arena_.get() + windows_.size() * SlotWindow::capacity);
    }
    text_ = reinterpret_cast<char*>(arena_.get());
}

void ThreadedListing::solve_chunk(std::size_t task) noexcept
{
    const std::int64_t first_step = static_cast<std::int64_t>(task) * chunk_steps_;
    const auto steps = static_cast<std::int32_t>(std::min(chunk_steps_, b_ - first_step));
    // The slots still of kind G at the chunk's first step.
    const auto slots = static_cast<std::int32_t>(n_ - first_step);
    SlotWindow& window = windows_[task % windows_.size()];
    window.restart(slots);
    RandomSource draws;
    draws.seed(RandomSource::leap(static_cast<std::uint64_t>(first_step))(start_));
    kernels_.choose_slots(window, draws, steps, slots);
    window.finish(slots);
}

void ThreadedListing::make_block(std::size_t task) noexcept
{
    const std::int64_t first = static_cast<std::int64_t>(task) * block_slots_;
    const std::int64_t count = std::min(block_slots_, n_ - first);
    RandomSource draws;
    draws.seed(RandomSource::leap(static_cast<std::uint64_t>(selection_draws() + first))(start_));
    KindScan kinds = selection_.kinds_from(static_cast<std::int32_t>(first));
    char* const begin = block_text(task);
    char* cursor = begin;
    for (std::int64_t done = 0; done < count;) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(count - done, static_cast<std::int64_t>(ListingLines::piece)));
        cursor = lines_->put(cursor, draws, kinds, static_cast<std::int32_t>(first + done), piece);
        done += static_cast<std::int64_t>(piece);
    }
    lengths_[task % ring_] = static_cast<std::size_t>(cursor - begin);
}

bool ThreadedListing::write_block(std::size_t task) noexcept
{
    char* from = block_text(task);
    std::size_t length = lengths_[task % ring_];
    if (task == 0) {
        // The first line, N, in the same write.
        char header[header_room];
        char* const end = std::to_chars(header, header + sizeof header, n_).ptr;
        *end = '\n';
        const auto header_length = static_cast<std::size_t>(end + 1 - header);
        from -= header_length;
        std::memcpy(from, header, header_length);
        length += header_length;
    }
    out_->write(from, static_cast<std::streamsize>(length));
    written_ = std::min(written_ + block_slots_, std::int64_t{n_});
    // A failure stops the team at once: its threads finish the block they
    // are on and take no other.
    result_ = WriteResult::of(*out_);
    return !result_.failed;
}

void ThreadedListing::solve_chunks() noexcept
{
    while (const auto task = selection_work_.claim()) {
        solve_chunk(*task);
        selection_work_.done(*task, [this](std::size_t chunk) {
            selection_.stitch(windows_[chunk % windows_.size()]);
            return true;
        });
    }
}

void ThreadedListing::make_blocks() noexcept
{
    while (const auto task = listing_work_.claim()) {
        make_block(*task);
        listing_work_.done(*task, [this](std::size_t block) { return write_block(block); });
    }
}

bool ThreadedListing::share_and_select(const std::shared_ptr<SharedWork>& share)
{
    if (share_with_pool(share, threads_) < 2) {
        return false;
    }
    // Opened once every thread has started: a thread that starts while
    // others fault in their windows' pages waits on them.
    selection_work_.start_claims();
    solve_chunks();
    selection_work_.wait_all();
    if (b_ > 0 && layout_.chunks == 0) {
        selection_.choose_every_slot(n_);
    }
    selection_.finish(n_);
    lines_ = std::make_unique<ListingLines>(kernels_, selection_.frontier(), n_);
    return true;
}

WriteResult ThreadedListing::write(std::ostream& out)
{
    out_ = &out;
    if (layout_.blocks == 0) {
        out.write("0\n", 2); // N, with no slot
        result_ = WriteResult::of(out);
    } else {
        listing_work_.start_claims();
        make_blocks();
        listing_work_.wait_all();
    }
    // Every block is written or the work stopped: the team's threads have
    // no more use of `out`.
    if (!result_.failed) {
        out.flush();
        result_ = WriteResult::of(out);
    }
    return result_;
}

// Stops the run's work when it goes out of scope, however the listing
// ends: the team's threads then leave it as soon as they are done with
// what they have.
class WorkStopper {
public:
    explicit WorkStopper(ThreadedListing& run) noexcept : run_(run) {}
    WorkStopper(const WorkStopper&) = delete;
    WorkStopper& operator=(const WorkStopper&) = delete;
    ~WorkStopper()
    {
        run_.stop();
        // No pool thread comes to the run from here on: the stream it
        // wrote to is the caller's again.
        withdraw_work(run_);
    }

private:
    ThreadedListing& run_;
};

} // namespace

std::optional<WriteResult> write_listing_on_threads(std::int32_t b, std::int32_t n, RandomSource& rng,
                                                    std::ostream& out, const KernelSet& kernels, const WorkPlan& plan)
{
    // Until the first write nothing is drawn from `rng` or written, so
    // where the memory or the threads are not to be had the one-thread
    // listing runs instead, with the same result.
    std::shared_ptr<ThreadedListing> run;
    WriteResult result;
    try {
        run = std::make_shared<ThreadedListing>(b, n, rng.state(), kernels, plan);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    {
        const WorkStopper stopper(*run);
        try {
            if (!run->share_and_select(run)) {
                return std::nullopt;
            }
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        result = run->write(out);
        rng.discard(static_cast<std::uint64_t>(run->selection_draws() + run->written()));
    }
    // Once stopped, the threads still in it only find it ended.
    free_on_pool(std::move(run));
    return result;
}

} // namespace testdata::generate
