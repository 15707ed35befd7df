#ifndef TESTDATA_GENERATE_HPP
#define TESTDATA_GENERATE_HPP

#include "random_source.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testdata::generate {

constexpr std::uint8_t kind_g = 0;
constexpr std::uint8_t kind_b = 1;

// One position of the listing.
struct Slot {
    std::uint8_t kind = kind_g;
    std::int32_t value = 0; // 100 to 200 once drawn
};

struct Counts {
    std::int32_t b = 0;
    std::int32_t g = 0;
};

// The part of the program path after its last separator: the backslash on
// Windows, the slash or the backslash elsewhere.
std::string base_name(std::string_view program_path);

// What the command line asks for: the usage text, an instance, or nothing
// because an argument was refused (the reason has been printed).
struct Request {
    bool usage = false;
    std::optional<Counts> counts;
};

// Converts and checks the arguments that follow the program path; prints
// the reason for a refusal on `errors`.
Request parse_arguments(const std::vector<std::string_view>& args, std::ostream& errors);

// Prints the usage text; returns the exit status, which is 1 either way.
int print_usage(std::string_view base, std::ostream& out, std::ostream& errors);

// Chooses the slots of kind B exactly as a walk over all N slots would for
// each draw (the r-th slot still of kind G becomes kind B), without the walk.
// A draw is below 32768, so the chosen slot is always among the first 32768
// still of kind G: only that window is kept, as entries in index order with
// a bitmap of those still of kind G and counts of its set bits by group, and
// everything past the window is known to be of kind G. Memory is fixed
// whatever B and N.
class Selection {
public:
    // Needs 0 <= n and b <= n; b <= 0 chooses nothing.
    Selection(std::int32_t b, std::int32_t n);

    // Makes the B selection draws.
    void choose(RandomSource& rng);

    // Kinds in index order: call with i = 0, 1, 2, ... after choose().
    std::uint8_t kind_of(std::int32_t i);

private:
    void set_live(std::size_t entry);
    void clear_live(std::size_t entry);
    [[nodiscard]] std::size_t select(std::uint32_t rank) const;
    void mark_front_live(std::size_t count);
    void compact();

    std::int32_t b_;
    std::int32_t n_;
    std::vector<std::int32_t> index_;       // slot index of each entry, increasing
    std::vector<std::uint64_t> live_;       // bit set: entry still of kind G
    std::vector<std::uint8_t> word_live_;   // set bits per word of live_
    std::vector<std::uint32_t> group_live_; // set bits per group of entries
    std::size_t used_ = 0;                  // entries filled
    std::int32_t frontier_ = 0;             // first slot not yet in the window
    std::size_t cursor_ = 0;                // for kind_of
};

enum class Outcome { ok, write_error };

struct Result {
    Outcome outcome = Outcome::ok;
    int error_number = 0; // errno of the failed write, or 0
};

// Prints N and the N slots of a random instance for counts that
// parse_arguments accepted, making all draws in their fixed order.
Result write_listing(Counts counts, RandomSource& rng, std::ostream& out);

// write_listing, with a failure reported on `errors`; returns the exit status.
int print_listing(Counts counts, RandomSource& rng, std::ostream& out, std::ostream& errors);

} // namespace testdata::generate

#endif
