// What a copy of one test came to: done, or the fault that stopped it.
#ifndef TESTDATA_COPY_RESULT_HPP
#define TESTDATA_COPY_RESULT_HPP

#include "write_result.hpp"

#include <cstdint>
#include <string>

namespace testdata::perturb {

enum class Outcome {
    ok,
    bad_input,   // the file does not hold a count and two rows of numbers
    read_error,  // the input stream failed
    write_error, // the output stream failed
};

struct Result {
    Outcome outcome = Outcome::ok;
    std::uint64_t line = 0; // for bad_input: the line of the input at fault
    std::string message;    // for bad_input: what was expected and found
    int error_number = 0;   // for read_error and write_error: errno, or 0
};

// A failed write as a copy's result.
inline Result write_failure(const WriteResult& written)
{
    Result result;
    result.outcome = Outcome::write_error;
    result.error_number = written.error_number;
    return result;
}

} // namespace testdata::perturb

#endif
