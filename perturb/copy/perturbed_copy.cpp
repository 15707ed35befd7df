// The perturbed copy of one test: the count line, then each row's values
// read a batch at a time (a large test's read ahead on the pool), perturbed
// and written from a table of texts.
#include "perturbed_copy.hpp"

#include "block_writer.hpp"
#include "error_number.hpp"
#include "input_faults.hpp"
#include "kernels/perturb_kernels.hpp"
#include "number_reader.hpp"
#include "padded_text.hpp"
#include "read_ahead.hpp"
#include "row_values.hpp"
#include "value_texts.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>

namespace testdata::perturb {

namespace {

// Values are perturbed and written a batch at a time: the reading loop
// and the writing loop each keep their state in registers. 4,096 values
// take 24 KB, which stays in the first-level cache, and spread each
// kernel's start over many values.
constexpr std::size_t batch = 4096;

// The values read on the copy's own thread, a batch at a time.
class DirectValues {
public:
    explicit DirectValues(RowValues& rows) noexcept : rows_(rows) {}

    // Up to `most`, and at most a batch.
    std::span<const std::int32_t> take(std::size_t most)
    {
        return {values_.data(), rows_.read(values_.data(), std::min(most, batch))};
    }

    [[nodiscard]] const Result& result() const noexcept { return rows_.result(); }

private:
    RowValues& rows_;
    // Left uninitialised: each batch reads only what was written into it,
    // and a small test then pays nothing for its size.
    std::array<std::int32_t, batch> values_;
};

// The values of the rows from `source`, perturbed and written in rows of d.
template <class Source>
Result write_rows(Source& source, BlockWriter& writer, std::int32_t d, RandomSource& rng, ValueBatch perturb_values)
{
    // A local copy of the random state: stores through the output's char
    // pointer could alias the caller's, which would then go to memory and
    // back for every value.
    RandomSource draws = rng;
    const auto done = [&](Result result) {
        rng = draws;
        return result;
    };
    std::array<std::uint16_t, batch> results;
    for (int row = 1; row <= 2; ++row) {
        char* cursor = writer.reserve(padded_copy_size);
        for (std::int32_t i = 0; i < d;) {
            const std::span<const std::int32_t> values = source.take(std::min(batch, static_cast<std::size_t>(d - i)));
            if (values.empty()) {
                // What reached the file before the fault is its whole
                // blocks, however the values came: a write that fails
                // there comes first on any thread, in parts or not.
                if (cursor != nullptr) {
                    writer.commit(cursor);
                }
                return done(cursor != nullptr && writer.flush() ? source.result() : write_failure(writer.result()));
            }
            perturb_values(values.data(), results.data(), values.size(), draws);
            for (std::size_t k = 0; k < values.size();) {
                if (cursor == nullptr) {
                    return done(write_failure(writer.result()));
                }
                // Values that surely fit before the end of the block, whose
                // last copy writes padded_copy_size bytes.
                const auto room = static_cast<std::size_t>(writer.limit() - cursor);
                const std::size_t fit = room > padded_copy_size ? (room - padded_copy_size) / most_text : 0;
                if (fit == 0) {
                    writer.commit(cursor);
                    writer.flush();
                    cursor = writer.reserve(padded_copy_size);
                    continue;
                }
                const std::size_t stop = k + std::min(fit, values.size() - k);
                if (i == 0 && k == 0) {
                    cursor = put_first_value(cursor, results[0]);
                    k = 1;
                }
                cursor = put_values(cursor, results.data() + k, stop - k);
                k = stop;
            }
            i += static_cast<std::int32_t>(values.size());
        }
        if (cursor == nullptr) {
            return done(write_failure(writer.result()));
        }
        writer.commit(cursor);
        writer.put('\n');
    }
    return done({});
}

} // namespace

TestCopy::TestCopy(std::istream& in, const KernelSet& kernels, CopySettings settings)
    : reader_(in, settings.read, kernels.tokenize), kernels_(kernels), settings_(settings),
      plan_(plan_copy(0, 0, settings_, std::nullopt))
{
}

std::optional<std::int32_t> TestCopy::read_count()
{
    if (!counted_) {
        counted_ = true;
        if (!reader_.next(d_)) {
            count_fault_ = bad_count(reader_);
        } else {
            const std::uint64_t size = parts_.source != nullptr ? parts_.source->size() : 0;
            const std::uint64_t rows_bytes = size >= reader_.position() ? size - reader_.position() : 0;
            plan_ = plan_copy(d_, rows_bytes, settings_,
                              parts_.source != nullptr ? std::optional(parts_.plan) : std::nullopt);
        }
    }
    return count();
}

Result TestCopy::write(std::ostream& out, RandomSource& rng)
{
    read_count();
    if (count_fault_.outcome != Outcome::ok) {
        return count_fault_;
    }
    if (plan_.in_parts) {
        if (const auto result = write_copy_in_parts(*parts_.source, reader_.position(), d_, rng, kernels_, out,
                                                    parts_.plan, helpers_)) {
            if (result->outcome == Outcome::ok) {
                rng.discard(2 * static_cast<std::uint64_t>(d_));
            }
            return *result;
        }
        // Read in order from the count on, into an empty output.
        if (!parts_.rewind->rewind()) {
            return write_failure(WriteResult{true, errno_or_eio()});
        }
    }
    BlockWriter writer(out, settings_.write, Blocks::whole);
    writer.put(std::int64_t{d_});
    writer.put('\n');

    RowValues values(reader_, d_);
    Result rows;
    std::optional<ReadAhead> ahead;
    if (plan_.read_ahead) {
        try {
            ahead.emplace(values);
        } catch (...) {
            // No memory for its ring: the copy reads its
            // values itself.
        }
    }
    if (ahead) {
        rows = write_rows(*ahead, writer, d_, rng, kernels_.perturb_values);
    } else {
        DirectValues source(values);
        rows = write_rows(source, writer, d_, rng, kernels_.perturb_values);
    }
    if (rows.outcome != Outcome::ok) {
        return rows;
    }
    if (!writer.finish()) {
        return write_failure(writer.result());
    }
    return {};
}

Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, const KernelSet& kernels,
                      CopySettings settings)
{
    TestCopy copy(in, kernels, settings);
    return copy.write(out, rng);
}

} // namespace testdata::perturb
