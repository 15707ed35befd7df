// Reading the rows' values: the tokenizer's batches, and the reader's
// general path where it stops.
#include "row_values.hpp"

#include "input_faults.hpp"
#include "number_reader.hpp"

#include <algorithm>

namespace testdata::perturb {

std::size_t RowValues::read(std::int32_t* values, std::size_t capacity)
{
    if (row_ > 2) {
        return 0;
    }
    const std::size_t want = std::min(capacity, static_cast<std::size_t>(d_ - i_));
    std::size_t got = reader_.next_many(values, want);
    if (got == 0) {
        // A token near the block's end, a long number, or the fault.
        if (!reader_.next(values[0])) {
            result_ = bad_value(reader_, row_, i_, d_);
            row_ = 3;
            return 0;
        }
        got = 1;
    }
    i_ += static_cast<std::int32_t>(got);
    if (i_ == d_) {
        ++row_;
        i_ = 0;
    }
    return got;
}

} // namespace testdata::perturb
