// A large test's parts: where each starts and ends, and its reading and
// tokenizing, on any thread.
#ifndef TESTDATA_PART_CUT_HPP
#define TESTDATA_PART_CUT_HPP

#include "part_window.hpp"
#include "parted_copy.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

struct KernelSet;

// A part of the rows, in its share of the window.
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

// A part's share of the window, in elements: its text (a part's bytes and
// the slack), its values and as many draws' results (at most one for every
// two bytes), and its copy (at most a value's longest text each).
struct PartShare {
    std::size_t text = 0;
    std::size_t values = 0;
    std::size_t copy = 0;
    [[nodiscard]] std::size_t bytes() const noexcept
    {
        return text + values * (sizeof(std::int32_t) + sizeof(std::uint16_t)) + copy;
    }
};
PartShare part_share(std::size_t part_bytes) noexcept;

// Cuts the text from `start` (directly after the count) into parts that
// start at fixed places `part_bytes` apart and go on to the end of the
// token there, each read from the source and tokenized alone.
class PartCutter {
public:
    PartCutter(PartSource& source, std::uint64_t start, std::size_t part_bytes, const KernelSet& kernels) noexcept;

    // How many parts the text makes, at least 1.
    [[nodiscard]] std::uint64_t parts() const noexcept { return parts_; }
    [[nodiscard]] std::size_t part_bytes() const noexcept { return part_bytes_; }

    // The text a part reads past its nominal bytes: a byte before them,
    // and the rest of the token at their end, which most often takes far
    // less. A longer token is left to reading in order, so that no part
    // holds more than its share of the window.
    static constexpr std::size_t text_slack = std::size_t{1} << 13;

    // Reads part k into `part` and tokenizes it; from any thread.
    void tokenize(std::uint64_t k, Part& part) const;

private:
    // The first white space at or after `from` in `text`, which holds the
    // bytes from `first` on, reading on as far as `last`: its place, or
    // `last` where there is none before it. False where a read failed.
    bool space_from(std::uint64_t from, std::uint64_t last, std::uint64_t first, PartRoom<char>& text,
                    std::uint64_t& at, int& error) const;
    bool read_more(std::uint64_t first, PartRoom<char>& text, std::size_t more, int& error) const;

    PartSource& source_;
    std::uint64_t start_;
    std::size_t part_bytes_;
    std::uint64_t end_;
    std::uint64_t parts_;
    const KernelSet& kernels_;
};

} // namespace testdata::perturb

#endif
