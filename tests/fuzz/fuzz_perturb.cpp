// Feeds arbitrary bytes to perturb as a test input file, read once in large
// blocks, once in small ones (for some inputs on a thread that reads
// ahead) and once in tiny parts, by every kernel set the processor runs, and
// checks the result
// against a model of the reading rules written here: the same copy and the
// same number of draws for a well-formed file, or a refusal naming the same
// line for any other.
#include "copy/perturbed_copy.hpp"
#include "cpu_features.hpp"
#include "fuzz_check.hpp"
#include "kernels/perturb_kernels.hpp"
#include "model.hpp"
#include "text_parts.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

namespace {

struct ModelToken {
    enum { number, end, bad, out_of_range } kind = end;
    std::int32_t value = 0;
    std::uint64_t line = 1;
};

class ModelReader {
public:
    explicit ModelReader(const std::string& text) : text_(text) {}

    ModelToken next()
    {
        ModelToken token;
        while (pos_ < text_.size() && std::string(" \t\n\v\f\r").find(text_[pos_]) != std::string::npos) {
            line_ += text_[pos_] == '\n' ? 1 : 0;
            ++pos_;
        }
        token.line = line_;
        if (pos_ == text_.size()) {
            // A final line feed does not begin a line of its own.
            if (!text_.empty() && text_.back() == '\n') {
                token.line = line_ - 1;
            }
            return token;
        }
        bool negative = false;
        if (text_[pos_] == '+' || text_[pos_] == '-') {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        long long magnitude = 0;
        bool any = false;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            magnitude = std::min(magnitude * 10 + (text_[pos_] - '0'), 10'000'000'000LL);
            any = true;
            ++pos_;
        }
        if (!any) {
            token.kind = ModelToken::bad;
            return token;
        }
        const long long value = negative ? -magnitude : magnitude;
        if (value < -2147483648LL || value > 2147483647LL) {
            token.kind = ModelToken::out_of_range;
            return token;
        }
        token.kind = ModelToken::number;
        token.value = static_cast<std::int32_t>(value);
        return token;
    }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
    std::uint64_t line_ = 1;
};

constexpr std::uint32_t seed = 20261220;

// The model's verdict: the copy, or the line at fault and its kind.
struct Verdict {
    bool ok = false;
    std::string copy;
    ModelToken failure;
    std::uint32_t next_draw = 0; // the draw that follows all of the file's
};

Verdict model_perturb(const std::string& input)
{
    Verdict verdict;
    ModelReader reader(input);
    model::Lcg rng{seed};
    const ModelToken count = reader.next();
    if (count.kind != ModelToken::number) {
        verdict.failure = count;
        return verdict;
    }
    verdict.copy = std::to_string(count.value) + "\n";
    for (int row = 0; row < 2; ++row) {
        for (std::int32_t i = 0; i < count.value; ++i) {
            const ModelToken value = reader.next();
            if (value.kind != ModelToken::number) {
                verdict.failure = value;
                return verdict;
            }
            const int perturbed = model::perturb_value(value.value, rng);
            verdict.copy += (i != 0 ? " " : "") + std::to_string(perturbed);
        }
        verdict.copy += "\n";
    }
    verdict.ok = true;
    verdict.next_draw = static_cast<std::uint32_t>(rng.next());
    return verdict;
}

// With `parts`, the rows are read in parts of that many bytes, two held at
// a time.
void check(const std::string& input, const Verdict& verdict, testdata::perturb::CopySettings blocks,
           const testdata::perturb::KernelSet& kernels, std::size_t parts = 0)
{
    std::istringstream in(input);
    std::ostringstream out;
    testdata::RandomSource rng;
    rng.seed(seed);
    TextParts source(input);
    StringRewind rewind(out);
    testdata::perturb::TestCopy copy(in, kernels, blocks);
    if (parts != 0) {
        copy.allow_parts(source, {parts, 2}, rewind);
    }
    const auto result = copy.write(out, rng);
    if (verdict.ok) {
        require(result.outcome == testdata::perturb::Outcome::ok, "a well-formed file was refused");
        require(out.str() == verdict.copy, "the copy differs from the model's");
        require(rng.next() == verdict.next_draw, "not exactly one draw per value");
        return;
    }
    require(result.outcome == testdata::perturb::Outcome::bad_input, "a malformed file was not refused");
    require(result.line == verdict.failure.line, "the refusal names another line");
    const bool range = result.message.find("outside the 32-bit range") != std::string::npos;
    require(range == (verdict.failure.kind == ModelToken::out_of_range), "the refusal gives another reason");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Verdict verdict = model_perturb(input);
    // Blocks of the tools' own sizes would be mostly untouched memory here;
    // one size large enough for any input, and one small enough to split
    // tokens and values, cover both paths. Large tests are read ahead on a
    // thread: so is one input in eight here, in the small blocks, as a
    // thread costs more than the rest of a small input's checks.
    // Every kernel set this processor runs, the plain one among them.
    for (const testdata::perturb::KernelSet& kernels : testdata::perturb::kernel_sets()) {
        if (!testdata::runs_here(kernels.needs)) {
            continue;
        }
        const std::int32_t never = std::numeric_limits<std::int32_t>::max();
        check(input, verdict, {std::size_t{1} << 13, std::size_t{1} << 13, never, false}, kernels);
        check(input, verdict, {1 + size % 13, 16 + size % 7, size % 8 == 0 ? 0 : never, false}, kernels);
        check(input, verdict, {std::size_t{1} << 13, std::size_t{1} << 13, never, false}, kernels, 1 + size % 11);
    }
    return 0;
}
