// The slot lines of the listing, a piece at a time.
#include "listing_lines.hpp"

#include "kernels/generate_kernels.hpp"
#include "line_text.hpp"

#include <algorithm>
#include <array>

namespace testdata::generate {

namespace {

// Below this many slots of kind G past the window, the pair table is not
// worth making: making it costs a few hundred thousand instructions and
// some forty page faults, and each pair of lines saves only a few.
constexpr std::int64_t pairs_from = 100'000;

} // namespace

ListingLines::ListingLines(const KernelSet& kernels, std::int32_t frontier, std::int32_t n)
    : kernels_(kernels), frontier_(frontier),
      pairs_(std::int64_t{n} - frontier >= pairs_from ? make_line_pairs() : nullptr)
{
}

char* ListingLines::put(char* cursor, RandomSource& rng, KindScan& kinds, std::int32_t first,
                        std::size_t count) const noexcept
{
    // The byte offset in `lines` of each slot's line.
    std::array<std::uint16_t, piece> offsets;
    kernels_.draw_values(rng, offsets.data(), count, line_shift);
    // A local copy, so that the stores of the text do not force reloads.
    KindScan scan = kinds;
    // Slots from the frontier on are of kind G.
    const auto in_window = static_cast<std::size_t>(
        std::clamp<std::int64_t>(std::int64_t{frontier_} - first, 0, static_cast<std::int64_t>(count)));
    // Those before the next slot still of kind G are of kind B: most of a
    // listing with many of kind B is such runs, written without the scan.
    const auto run_of_b = static_cast<std::size_t>(
        std::clamp<std::int64_t>(std::int64_t{scan.next_kept()} - first, 0, static_cast<std::int64_t>(in_window)));
    cursor = put_slots(cursor, offsets.data(), run_of_b, [](std::size_t) { return Kind::b; });
    const std::int32_t rest = first + static_cast<std::int32_t>(run_of_b);
    cursor = put_slots(cursor, offsets.data() + run_of_b, in_window - run_of_b,
                       [&scan, rest](std::size_t k) { return scan.kind_of(rest + static_cast<std::int32_t>(k)); });
    cursor = put_g_slots(cursor, offsets.data() + in_window, count - in_window, pairs_.get(), kernels_.put_pairs);
    kinds = scan;
    return cursor;
}

} // namespace testdata::generate
