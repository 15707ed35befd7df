// A test's two rows of values, read in order a batch at a time, and the
// fault that ended them early.
#ifndef TESTDATA_ROW_VALUES_HPP
#define TESTDATA_ROW_VALUES_HPP

#include "copy_result.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

class NumberReader;

class RowValues {
public:
    // The rows of `d` values each that follow the count in `reader`.
    RowValues(NumberReader& reader, std::int32_t d) noexcept : reader_(reader), d_(d), row_(d > 0 ? 1 : 3) {}

    // Up to `capacity` (at least 1) of the next values into `values`, in
    // order; 0 once both rows are read, or at the fault that ended them,
    // which result() then gives. No value past the second row is read.
    std::size_t read(std::int32_t* values, std::size_t capacity);

    // ok, unless a fault ended the rows early.
    [[nodiscard]] const Result& result() const noexcept { return result_; }

private:
    NumberReader& reader_;
    std::int32_t d_;
    int row_;            // 1 or 2, or 3 once both are read
    std::int32_t i_ = 0; // values of the row read so far
    Result result_;
};

} // namespace testdata::perturb

#endif
