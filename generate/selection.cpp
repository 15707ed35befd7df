// The windowed selection of the slots of kind B.
#include "selection.hpp"

#include <algorithm>
#include <bit>

namespace testdata::generate {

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

} // namespace testdata::generate
