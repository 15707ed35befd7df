// The results and messages for a test input that is not a count and two
// rows of numbers, or that cannot be read, from what the reader found.
#ifndef TESTDATA_INPUT_FAULTS_HPP
#define TESTDATA_INPUT_FAULTS_HPP

#include "copy_result.hpp"
#include "number_reader.hpp"

#include <cstdint>
#include <string>

namespace testdata::perturb {

// After the count's read failed.
Result bad_count(const NumberReader& reader);

// What a reader found where the rows ended or went wrong, kept so that the
// message can be worded once the value's place in the rows is known.
struct TokenFault {
    Token::Kind kind = Token::end;
    std::string found;
    bool follows_number = false;
    std::uint64_t line = 0;     // of the offending token
    std::uint64_t end_line = 0; // where the input ended, for Token::end
    int error_number = 0;       // for Token::read_error

    bool operator==(const TokenFault&) const = default;
};

TokenFault fault_of(const NumberReader& reader);

// After a row ended or went wrong at value i (from 0) of d.
Result bad_value(const TokenFault& fault, int row, std::int32_t i, std::int32_t d);
Result bad_value(const NumberReader& reader, int row, std::int32_t i, std::int32_t d);

} // namespace testdata::perturb

#endif
