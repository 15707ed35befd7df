// Feeds arbitrary argument lists to generate's command-line handling (the
// bytes split at NUL bytes, as a command line cannot hold one) and checks
// acceptance and refusal against a model written here; accepted small
// counts must also give the listing of the straightforward walk, on one
// thread and on a team with tiny chunks and blocks.
#include "command/generate.hpp"
#include "cpu_features.hpp"
#include "fuzz_check.hpp"
#include "kernels/generate_kernels.hpp"
#include "model.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// White space, one sign, then only decimal digits, within 32 bits.
std::optional<long long> model_count(const std::string& text)
{
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos) {
        return std::nullopt;
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), 10'000'000'000LL);
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL) {
        return std::nullopt;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words;
    if (size != 0) {
        const std::string all(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        for (;;) {
            const std::size_t cut = all.find('\0', start);
            words.push_back(all.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
            if (cut == std::string::npos) {
                break;
            }
            start = cut + 1;
        }
    }
    const std::vector<std::string_view> args(words.begin(), words.end());

    std::ostringstream errors;
    const auto request = testdata::generate::parse_arguments(args, errors);
    if (words.size() != 2) {
        require(request.usage && !request.counts && errors.str().empty(), "usage expected");
        return 0;
    }
    require(!request.usage, "usage with two arguments");
    const auto b = model_count(words[0]);
    const auto g = model_count(words[1]);
    bool accept = b && g;
    if (accept) {
        const long long n = *b + *g;
        accept = n >= 0 && n <= 2147483647LL && !(*b > 0 && *g < 0);
    }
    require(request.counts.has_value() == accept, "acceptance differs from the model's");
    require(errors.str().empty() == accept, "a refusal without a message, or a message without one");
    if (!accept) {
        require(errors.str().rfind("generate: ", 0) == 0, "message without the program name");
        return 0;
    }
    require(request.counts->b == *b && request.counts->g == *g, "counts differ from the model's");
    const long long n = *b + *g;
    if (n <= 400) {
        // Every kernel set this processor runs, the batched selections
        // among them.
        const auto chosen = static_cast<std::int32_t>(*b < 0 ? 0 : *b);
        const std::string walk =
            model::generate_listing(chosen, static_cast<std::int32_t>(n) - chosen, static_cast<std::uint32_t>(size));
        for (const testdata::generate::KernelSet& kernels : testdata::generate::kernel_sets()) {
            if (!testdata::runs_here(kernels.needs)) {
                continue;
            }
            testdata::RandomSource rng;
            rng.seed(static_cast<std::uint32_t>(size));
            std::ostringstream out;
            const auto result = testdata::generate::write_listing(*request.counts, rng, out, kernels);
            require(!result.failed, "listing failed");
            require(out.str() == walk, "listing differs from the walk's");
        }
        // On a team, with chunks, blocks and a ring as small as the input
        // makes them.
        const testdata::generate::WorkPlan plan{2 + static_cast<unsigned>(size % 2),
                                                1 + static_cast<std::int32_t>(size % 7),
                                                1 + static_cast<std::int32_t>(size % 13), 1 + size % 3};
        testdata::RandomSource rng;
        rng.seed(static_cast<std::uint32_t>(size));
        std::ostringstream out;
        const auto result =
            testdata::generate::write_listing(*request.counts, rng, out, testdata::generate::chosen_kernels(), plan);
        require(!result.failed, "listing on threads failed");
        require(out.str() == walk, "listing on threads differs from the walk's");
    }
    return 0;
}
