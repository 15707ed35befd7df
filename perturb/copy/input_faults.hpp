// The results and messages for a test input that is not a count and two
// rows of numbers, or that cannot be read, from what the reader found.
#ifndef TESTDATA_INPUT_FAULTS_HPP
#define TESTDATA_INPUT_FAULTS_HPP

#include "copy_result.hpp"
#include "number_reader.hpp"

#include <cstdint>

namespace testdata::perturb {

// After the count's read failed.
Result bad_count(const NumberReader& reader);

// After a row ended or went wrong at value i (from 0) of d.
Result bad_value(const NumberReader& reader, int row, std::int32_t i, std::int32_t d);

} // namespace testdata::perturb

#endif
