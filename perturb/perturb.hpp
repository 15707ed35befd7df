// perturb's logic: test file names, the perturbed copy of one test and the
// run over a folder's series of tests.
#ifndef TESTDATA_PERTURB_HPP
#define TESTDATA_PERTURB_HPP

#include "kernels.hpp"
#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace testdata::perturb {

// "input.01.txt" for 1, "input.10.txt" for 10, "input.100.txt" for 100.
std::string test_file_name(std::int64_t n);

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

// Sizes of the blocks in which input is read and output written.
struct BlockSizes {
    std::size_t read = std::size_t{1} << 16;
    // Measured on a 2,000,000-value series written to ext4: 64 KiB output
    // blocks took about an eighth longer than 1 MiB blocks.
    std::size_t write = std::size_t{1} << 20;
};

// Reads one test input (a count d, then two rows of d numbers each) from
// `in` and writes its perturbed copy to `out` as three lines.
Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, BlockSizes blocks = {},
                      const KernelSet& kernels = chosen_kernels());

// Perturbs input.01.txt, input.02.txt and so on from the current folder
// into _private, reporting each finished test on `report` and every failure
// on `errors`. A test with a bad input is skipped; a failure on the output
// side ends the run. Returns the exit status once the series ends at a
// missing input file: 0, or 1 if any test failed.
int run(RandomSource& rng, std::ostream& report, std::ostream& errors, const KernelSet& kernels = chosen_kernels());

} // namespace testdata::perturb

#endif
