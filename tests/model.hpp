// Straightforward models of the tools' rules, written independently of the
// tools' code, that the tests compare the tools against.
#ifndef TESTDATA_TESTS_MODEL_HPP
#define TESTDATA_TESTS_MODEL_HPP

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace model {

struct Lcg {
    std::uint32_t state = 1;
    int next()
    {
        state = state * 214013U + 2531011U;
        return static_cast<int>((state >> 16) & 0x7FFFU);
    }
};

inline int perturb_value(long long x, Lcg& rng)
{
    long long s = x / 10;
    if (s <= 2) {
        s = 2;
    }
    long long v = x + rng.next() % (2 * s + 1) - s;
    if (v <= 1) {
        v = 1;
    }
    if (v > 1000) {
        v = 1000;
    }
    return static_cast<int>(v);
}

// The perturbed copy of one test input. Every value of the two rows takes
// its draw, also where it cannot be read (the copy of such an input is
// never written); a count that cannot be read is `last_count`, the count
// of the last test of the run whose count could be, which a readable
// count replaces.
inline std::string perturb_file(const std::string& input, Lcg& rng, std::int32_t& last_count)
{
    std::istringstream in(input);
    std::int32_t d = 0;
    if (in >> d) {
        last_count = d;
    } else {
        d = last_count;
    }
    std::string out = std::to_string(d) + "\n";
    for (int row = 0; row < 2; ++row) {
        for (std::int32_t i = 0; i < d; ++i) {
            std::int32_t x = 0;
            if (!(in >> x)) {
                rng.next();
                continue;
            }
            out += (i != 0 ? " " : "") + std::to_string(perturb_value(x, rng));
        }
        out += "\n";
    }
    return out;
}

inline std::string perturb_file(const std::string& input, Lcg& rng)
{
    std::int32_t last_count = 0;
    return perturb_file(input, rng, last_count);
}

// The copies of a series of test inputs perturbed in one run with `seed`,
// each opened; those of inputs that are not a count and two rows of
// numbers are not written, but their draws are made.
inline std::vector<std::string> perturb_series(const std::vector<std::string>& inputs, std::uint32_t seed)
{
    Lcg rng{seed};
    std::int32_t last_count = 0;
    std::vector<std::string> outputs;
    outputs.reserve(inputs.size());
    for (const auto& input : inputs) {
        outputs.push_back(perturb_file(input, rng, last_count));
    }
    return outputs;
}

// The listing of `generate b g` for `seed`, made the straightforward way:
// each selection walks the slots in index order. Needs b <= b + g.
inline std::string generate_listing(std::int32_t b, std::int32_t g, std::uint32_t seed)
{
    Lcg rng{seed};
    const std::int32_t n = b + g;
    std::vector<char> kind(static_cast<std::size_t>(n), 'G');
    for (std::int32_t k = 0; k < b; ++k) {
        const int r = rng.next() % (n - k);
        int seen = 0;
        for (std::size_t i = 0;; ++i) {
            if (kind[i] == 'G') {
                if (seen == r) {
                    kind[i] = 'B';
                    break;
                }
                ++seen;
            }
        }
    }
    std::string out = std::to_string(n) + "\n";
    for (const char k : kind) {
        out += k;
        out += ' ';
        out += std::to_string(100 + rng.next() % 101);
        out += '\n';
    }
    return out;
}

} // namespace model

#endif
