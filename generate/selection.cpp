// The windowed selection of the slots of kind B.
#include "selection.hpp"

#include "rank_search.hpp"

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

constexpr std::size_t group_entries = Selection::group_words * 64;

// The count of a word or group that holds no entry yet: above every rank.
constexpr std::uint16_t unused = 0xFFFF;
static_assert(Selection::groups * group_entries == capacity);

constexpr RunningCounts positions = [] {
    RunningCounts table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        table[k] = static_cast<std::uint16_t>(k);
    }
    return table;
}();

// Takes one from the counts of the positions after `after` (0 to 31) that
// are in use: 32 lanes of 16 bits with no branch, which compilers turn into
// a few vector operations when every operand is 16 bits wide.
void uncount_after(RunningCounts& before, std::size_t after)
{
    const auto last = static_cast<std::uint16_t>(after);
    for (std::size_t k = 0; k < before.size(); ++k) {
        const bool after_it = positions[k] > last && before[k] != unused;
        before[k] = static_cast<std::uint16_t>(before[k] - (after_it ? 1 : 0));
    }
}

} // namespace

Selection::Selection(std::int32_t b, std::int32_t n)
    : b_(b), n_(n), index_(std::make_unique_for_overwrite<std::int32_t[]>(capacity)), live_(capacity / 64)
{
    const auto initial = std::min<std::size_t>(static_cast<std::size_t>(n), window);
    for (std::size_t e = 0; e < initial; ++e) {
        index_[e] = static_cast<std::int32_t>(e);
    }
    used_ = initial;
    frontier_ = static_cast<std::int32_t>(initial);
    mark_front_live(initial);
}

// Entries are appended in order at the end, past which every count reads
// as `unused`: an append then only starts the count of a word or group it
// opens.
inline void Selection::append_live(std::size_t entry)
{
    const std::size_t group = entry / group_entries;
    const std::size_t word = entry / 64;
    if (entry % group_entries == 0) {
        group_before_[group] = static_cast<std::uint16_t>(live_count_);
    }
    if (entry % 64 == 0) {
        word_before_[group][word % group_words] = static_cast<std::uint16_t>(live_count_ - group_before_[group]);
    }
    live_[word] |= std::uint64_t{1} << (entry % 64);
    ++live_count_;
}

inline void Selection::clear_live(std::size_t entry)
{
    live_[entry / 64] &= ~(std::uint64_t{1} << (entry % 64));
    --live_count_;
    uncount_after(group_before_, entry / group_entries);
    uncount_after(word_before_[entry / group_entries], entry / 64 % group_words);
}

// The entry that has exactly `rank` live entries before it: its group, its
// word within the group and its bit within the word, each found without a
// branch that depends on the draw.
template <class WordSearch> TESTDATA_INLINE_BODY std::size_t Selection::select(std::uint32_t rank) const
{
    const std::size_t group = last_at_most(group_before_, static_cast<std::uint16_t>(rank));
    rank -= group_before_[group];
    const std::size_t word_in_group = last_at_most(word_before_[group], static_cast<std::uint16_t>(rank));
    rank -= word_before_[group][word_in_group];
    const std::size_t word = group * group_words + word_in_group;
    return word * 64 + WordSearch::select(live_[word], rank);
}

void Selection::mark_front_live(std::size_t count)
{
    std::fill(live_.begin(), live_.end(), std::uint64_t{0});
    const std::size_t full = count / 64;
    std::fill_n(live_.begin(), full, ~std::uint64_t{0});
    if (count % 64 != 0) {
        live_[full] = (std::uint64_t{1} << (count % 64)) - 1;
    }
    // Counts of words and groups past the last entry read as unused.
    for (std::size_t group = 0; group < groups; ++group) {
        const std::size_t first = group * group_entries;
        group_before_[group] = first < count || first == 0 ? static_cast<std::uint16_t>(first) : unused;
        for (std::size_t word = 0; word < group_words; ++word) {
            const std::size_t entry = first + word * 64;
            word_before_[group][word] = entry < count || entry == 0 ? static_cast<std::uint16_t>(word * 64) : unused;
        }
    }
    live_count_ = count;
}

void Selection::compact()
{
    // Every entry is copied and the live ones are kept: no branch per entry.
    std::size_t kept = 0;
    for (std::size_t e = 0; e < used_; ++e) {
        index_[kept] = index_[e];
        kept += live_[e / 64] >> (e % 64) & 1U;
    }
    used_ = kept;
    mark_front_live(kept);
}

namespace {

struct Broadword {
    static unsigned select(std::uint64_t bits, unsigned rank) noexcept { return select_in_word(bits, rank); }
};

#ifdef TESTDATA_HAVE_BMI2
struct Deposit {
    TESTDATA_TARGET_BMI2 static unsigned select(std::uint64_t bits, unsigned rank) noexcept
    {
        return select_in_word_deposit(bits, rank);
    }
};
#endif

} // namespace

template <class WordSearch> TESTDATA_INLINE_BODY void Selection::draw_all(RandomSource& rng)
{
    // A local copy: the stores of slot indices could alias its state.
    RandomSource draws = rng;
    for (std::int32_t k = 0; k < b_; ++k) {
        // Slots still of kind G; the window holds the first min(32768, that).
        const auto remaining = static_cast<std::uint32_t>(n_ - k);
        // While 32768 or more are left the remainder is the draw itself: no
        // division, whose latency would hold up the draw.
        const std::uint32_t draw = draws.next();
        clear_live(select<WordSearch>(draw < remaining ? draw : draw % remaining));
        if (frontier_ < n_) {
            if (used_ == capacity) {
                compact();
            }
            index_[used_] = frontier_++;
            append_live(used_);
            ++used_;
        }
    }
    rng = draws;
}

#ifdef TESTDATA_HAVE_BMI2
// The loop compiled for BMI2 too, for its shifts and bit counts. The loop
// and select() are forced inline here: otherwise select() stayed a
// baseline function, from which the BMI2 deposit could only be called,
// once a draw.
TESTDATA_TARGET_BMI2 void Selection::draw_all_deposit(RandomSource& rng)
{
    draw_all<Deposit>(rng);
}
#endif

WordSearch fastest_word_search() noexcept
{
    return testdata::fast_bit_deposit() ? WordSearch::deposit : WordSearch::broadword;
}

void Selection::choose(RandomSource& rng, WordSearch search)
{
    if (b_ == n_) {
        // Every slot becomes kind B whatever the draws; they are still made.
        rng.discard(static_cast<std::uint64_t>(b_));
        used_ = 0;
        frontier_ = n_;
    } else {
#ifdef TESTDATA_HAVE_BMI2
        if (search == WordSearch::deposit) {
            draw_all_deposit(rng);
        } else {
            draw_all<Broadword>(rng);
        }
#else
        static_cast<void>(search);
        draw_all<Broadword>(rng);
#endif
        compact();
    }
    // No slot index reaches N: the end of the kept slots for KindScan.
    index_[used_] = n_;
}

} // namespace testdata::generate
