// The slot lines of the listing, made a piece of up to 1,024 slots at a
// time: the piece's values drawn, then its lines written.
#ifndef TESTDATA_LISTING_LINES_HPP
#define TESTDATA_LISTING_LINES_HPP

#include "lines/line_pairs.hpp"
#include "lines/line_table.hpp"
#include "padded_text.hpp"
#include "random_source.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace testdata::generate {

struct KernelSet;

class ListingLines {
public:
    // The values of a piece are drawn before its lines are written, so that
    // neither loop waits on the other's work.
    static constexpr std::size_t piece = 1024;
    // What a piece may write: its lines and the padding of the last copy.
    static constexpr std::size_t piece_room =
        piece * line_length + std::max(padded_copy_size - line_length, pair_copy_size - 2 * line_length);

    // For a listing of `n` slots whose slots from `frontier` on are of kind
    // G, by the kernels of `kernels`.
    ListingLines(const KernelSet& kernels, std::int32_t frontier, std::int32_t n);

    // Writes the lines of the `count` (at most `piece`) slots from `first`
    // at `cursor`, which has piece_room bytes, and returns their end. Their
    // values are the next draws of `rng`; `kinds` stands at `first` and is
    // moved past the piece. Safe to call from several threads at once.
    char* put(char* cursor, RandomSource& rng, KindScan& kinds, std::int32_t first, std::size_t count) const noexcept;

private:
    const KernelSet& kernels_;
    std::int32_t frontier_;
    std::unique_ptr<LinePair[]> pairs_;
};

} // namespace testdata::generate

#endif
