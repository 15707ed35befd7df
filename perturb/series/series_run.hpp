// The run over the current folder's series of tests: their names, the
// copy of each into _private, and the report of each test and failure.
#ifndef TESTDATA_SERIES_RUN_HPP
#define TESTDATA_SERIES_RUN_HPP

#include "random_source.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace testdata::perturb {

struct KernelSet;

// "input.01.txt" for 1, "input.10.txt" for 10, "input.100.txt" for 100.
std::string test_file_name(std::int64_t n);

// Perturbs input.01.txt, input.02.txt and so on from the current folder
// into _private, reporting each finished test on `report` and every failure
// on `errors`. A test with a bad input is skipped; a failure on the output
// side ends the run. Returns the exit status once the series ends at a
// missing input file: 0, or 1 if any test failed.
int run(RandomSource& rng, std::ostream& report, std::ostream& errors, const KernelSet& kernels);

} // namespace testdata::perturb

#endif
