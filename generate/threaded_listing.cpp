// The listing on a team of threads, with the calling thread stitching the
// chunks and writing the blocks in order.
#include "threaded_listing.hpp"

#include "descriptor_buffer.hpp"
#include "kernels/generate_kernels.hpp"
#include "kernels/slot_window.hpp"
#include "listing_lines.hpp"
#include "ordered_work.hpp"
#include "stitched_selection.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

namespace testdata::generate {

namespace {

// Room before a block's lines for the first line, N, which goes out in the
// same write as the first block.
constexpr std::size_t header_room = 16;

// The team's threads, stopped and joined on every way out.
class Team {
public:
    Team(OrderedWork& selection, OrderedWork& listing) : selection_(selection), listing_(listing) {}
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;
    ~Team() { stop(); }

    // Starts up to `count` threads running `work`; as many as start.
    template <class Work> void start(unsigned count, const Work& work)
    {
        try {
            while (threads_.size() < count) {
                threads_.emplace_back(work);
            }
        } catch (const std::system_error&) {
            // Those that started do the work.
        }
    }

    [[nodiscard]] bool empty() const noexcept { return threads_.empty(); }

    void stop() noexcept
    {
        selection_.stop();
        listing_.stop();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

private:
    OrderedWork& selection_;
    OrderedWork& listing_;
    std::vector<std::thread> threads_;
};

std::size_t pieces(std::int64_t count, std::int64_t size)
{
    return static_cast<std::size_t>((count + size - 1) / size);
}

} // namespace

std::optional<Result> write_listing_on_threads(std::int32_t b, std::int32_t n, RandomSource& rng, std::ostream& out,
                                               const KernelSet& kernels, const WorkPlan& plan)
{
    const std::uint32_t start = rng.state();
    // The selection's draws come first, one a step, then one per slot.
    const std::int64_t selection_draws = std::max(b, 0);
    const std::int64_t chunk_steps = plan.chunk_steps;
    const std::int64_t block_slots = plan.block_slots;
    const std::size_t ring = plan.ring;
    // With b == n every slot is of kind B whatever the draws.
    const std::size_t chunks = b > 0 && b < n ? pieces(b, chunk_steps) : 0;
    const std::size_t blocks = pieces(n, block_slots);
    const std::size_t block_room = header_room + static_cast<std::size_t>(block_slots) * line_length +
                                   ListingLines::piece_room;

    // Everything the team touches is made here, before it starts, or before
    // the listing opens: a thread of the team allocates nothing.
    std::vector<SlotWindow> windows;
    windows.reserve(chunks == 0 ? 0 : ring);
    while (windows.size() < windows.capacity()) {
        windows.emplace_back(0);
    }
    OrderedWork selection_work(chunks, ring, true);
    OrderedWork listing_work(blocks, ring, false);
    StitchedSelection selection;
    std::unique_ptr<ListingLines> lines;
    std::unique_ptr<char[]> text;
    std::vector<std::size_t> lengths(ring);

    const auto work = [&]() noexcept {
        while (const auto task = selection_work.claim()) {
            const std::int64_t first_step = static_cast<std::int64_t>(*task) * chunk_steps;
            const auto steps = static_cast<std::int32_t>(std::min(chunk_steps, b - first_step));
            // The slots still of kind G at the chunk's first step.
            const auto slots = static_cast<std::int32_t>(n - first_step);
            SlotWindow& window = windows[*task % ring];
            window.restart(slots);
            RandomSource draws;
            draws.seed(RandomSource::leap(static_cast<std::uint64_t>(first_step))(start));
            kernels.choose_slots(window, draws, steps, slots);
            window.finish(slots);
            selection_work.done(*task);
        }
        while (const auto task = listing_work.claim()) {
            const std::int64_t first = static_cast<std::int64_t>(*task) * block_slots;
            const std::int64_t count = std::min(block_slots, n - first);
            RandomSource draws;
            draws.seed(RandomSource::leap(static_cast<std::uint64_t>(selection_draws + first))(start));
            KindScan kinds = selection.kinds_from(static_cast<std::int32_t>(first));
            char* const begin = text.get() + *task % ring * block_room + header_room;
            char* cursor = begin;
            for (std::int64_t done = 0; done < count;) {
                const auto piece = static_cast<std::size_t>(
                    std::min<std::int64_t>(count - done, static_cast<std::int64_t>(ListingLines::piece)));
                cursor = lines->put(cursor, draws, kinds, static_cast<std::int32_t>(first + done), piece);
                done += static_cast<std::int64_t>(piece);
            }
            lengths[*task % ring] = static_cast<std::size_t>(cursor - begin);
            listing_work.done(*task);
        }
    };
    Team team(selection_work, listing_work);
    team.start(plan.threads, work);
    if (team.empty()) {
        return std::nullopt;
    }

    for (std::size_t task = 0; task < chunks; ++task) {
        selection_work.wait_for(task);
        selection.stitch(windows[task % ring]);
        selection_work.taken(task);
    }
    if (b > 0 && chunks == 0) {
        selection.choose_every_slot(n);
    }
    selection.finish(n);
    std::vector<SlotWindow>().swap(windows);
    lines = std::make_unique<ListingLines>(kernels, selection.frontier(), n);
    text = std::make_unique_for_overwrite<char[]>(ring * block_room);
    listing_work.open();

    char header[header_room];
    char* const header_end = std::to_chars(header, header + sizeof header, n).ptr;
    *header_end = '\n';
    const auto header_length = static_cast<std::size_t>(header_end + 1 - header);

    Result result;
    const auto note_failure = [&out, &result] {
        if (result.outcome == Outcome::ok && out.fail()) {
            result.outcome = Outcome::write_error;
            const int recorded = failure_of(out);
            result.error_number = recorded != 0 ? recorded : EIO;
        }
    };
    std::int64_t written = 0; // slots
    if (blocks == 0) {
        out.write(header, static_cast<std::streamsize>(header_length));
        note_failure();
    }
    for (std::size_t task = 0; task < blocks && result.outcome == Outcome::ok; ++task) {
        listing_work.wait_for(task);
        char* from = text.get() + task % ring * block_room + header_room;
        std::size_t length = lengths[task % ring];
        if (task == 0) {
            from -= header_length;
            std::memcpy(from, header, header_length);
            length += header_length;
        }
        out.write(from, static_cast<std::streamsize>(length));
        note_failure();
        listing_work.taken(task);
        written = std::min(written + block_slots, std::int64_t{n});
    }
    // A failed write stops the team at once: its threads finish the block
    // they are on and take no other.
    team.stop();
    if (result.outcome == Outcome::ok) {
        out.flush();
        note_failure();
    }
    rng.discard(static_cast<std::uint64_t>(selection_draws + (result.outcome == Outcome::ok ? n : written)));
    return result;
}

} // namespace testdata::generate
