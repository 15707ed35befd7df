// The window of the selection: its start, and its compaction.
#include "slot_window.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

namespace testdata::generate {

SlotWindow::SlotWindow(std::int32_t n)
    : own_index(std::make_unique_for_overwrite<std::int32_t[]>(capacity)), index(own_index.get()), live(capacity / 64)
{
    restart(n);
}

SlotWindow::SlotWindow(std::int32_t n, std::int32_t* storage) : index(storage), live(capacity / 64)
{
    restart(n);
}

void SlotWindow::restart(std::int32_t n)
{
    const auto initial = std::min<std::size_t>(static_cast<std::size_t>(n), window);
    for (std::size_t e = 0; e < initial; ++e) {
        index[e] = static_cast<std::int32_t>(e);
    }
    used = initial;
    frontier_ = static_cast<std::int32_t>(initial);
    mark_front_live(initial);
}

void SlotWindow::mark_front_live(std::size_t count)
{
    std::fill(live.begin(), live.end(), std::uint64_t{0});
    const std::size_t full = count / 64;
    std::fill_n(live.begin(), full, ~std::uint64_t{0});
    if (count % 64 != 0) {
        live[full] = (std::uint64_t{1} << (count % 64)) - 1;
    }
    // Counts of words and groups past the last entry read as unused.
    for (std::size_t group = 0; group < groups; ++group) {
        const std::size_t first = group * group_entries;
        group_before[group] = first < count || first == 0 ? static_cast<std::uint16_t>(first) : unused;
        for (std::size_t word = 0; word < group_words; ++word) {
            const std::size_t entry = first + word * 64;
            word_before[group][word] = entry < count || entry == 0 ? static_cast<std::uint16_t>(word * 64) : unused;
        }
    }
    live_count = count;
}

void SlotWindow::compact()
{
    // The live entries word by word, each by its set bits: about half of
    // the entries are live when the window is full, and a pass over every
    // entry with no branch took twice as long on an AMD EPYC of the Zen 4 generation
    // (bench/generate.sh).
    std::size_t kept = 0;
    for (std::size_t word = 0; word * 64 < used; ++word) {
        for (std::uint64_t bits = live[word]; bits != 0; bits &= bits - 1) {
            index[kept++] = index[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
        }
    }
    used = kept;
    mark_front_live(kept);
    check_counts();
}

void SlotWindow::check_counts_against_bitmap() const noexcept
{
    std::size_t live_here = 0;
    bool agree = true;
    for (std::size_t group = 0; group < groups; ++group) {
        const std::size_t group_start = live_here;
        for (std::size_t word = 0; word < group_words; ++word) {
            // Past the last entry filled a word's count is unused, which an
            // append turns into a count when it opens the word.
            const std::size_t entry = (group * group_words + word) * 64;
            const bool opened = entry < used || entry == 0;
            agree = agree &&
                    word_before[group][word] == (opened ? static_cast<std::uint16_t>(live_here - group_start) : unused);
            live_here += static_cast<std::size_t>(std::popcount(live[group * group_words + word]));
        }
        const std::size_t first = group * group_entries;
        agree = agree &&
                group_before[group] == (first < used || first == 0 ? static_cast<std::uint16_t>(group_start) : unused);
    }
    agree = agree && live_here == live_count;
    if (!agree) {
        std::fputs("SlotWindow: a count differs from the bitmap's\n", stderr);
        std::abort();
    }
}

} // namespace testdata::generate
