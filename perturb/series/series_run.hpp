// The run over the current folder's series of tests: their names, the
// copy of each into _private, and the report of each test and failure.
#ifndef TESTDATA_SERIES_RUN_HPP
#define TESTDATA_SERIES_RUN_HPP

#include "random_source.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace testdata::perturb {

struct KernelSet;

// "input.01.txt" for 1, "input.10.txt" for 10, "input.100.txt" for 100.
std::string test_file_name(std::int64_t n);

// How the series shares its tests among processors.
struct SeriesSharing {
    // The smallest input (in bytes) that starts the team, and the test
    // that starts it in any case: starting it took about 3 ms, which a
    // series of small tests won back from about the twentieth test, as
    // the team's threads then close the replaced copies (bench/perturb.sh).
    std::uint64_t team_from_bytes = std::uint64_t{1} << 16;
    std::int64_t team_from_test = 16;
    // The threads for a series whose team starts on a small input, until a
    // larger one comes: small tests are bound by the folder's own updates
    // (creating and renaming files in it, and letting go of the old
    // copies), which more threads only queue for. 2,000 tests of 90 bytes
    // took 0.92 of the time on 5 threads that they took on 4, and 6 to 10
    // threads gained nothing more (bench/perturb.sh's inputs, round-robin
    // runs).
    unsigned small_tests_threads = 5;
    // The processors to use; 0 for those this process may run on.
    unsigned processors = 0;
    // The smallest rows (in bytes after the count) that are read in parts
    // on the team, and the bytes a part starts with: a test of 16 MB took
    // 0.8 of its time read in order (and ahead), one of 8 MB about 0.9, one
    // of 4 MB no less (bench/perturb.sh's inputs).
    std::uint64_t parts_from_bytes = std::uint64_t{1} << 23;
    std::size_t part_bytes = std::size_t{1} << 18;
};

// Perturbs input.01.txt, input.02.txt and so on from the current folder
// into _private, reporting each finished test on `report` and every failure
// on `errors`. A test with a bad input is skipped; a failure on the output
// side ends the run. Returns the exit status once the series ends at a
// missing input file: 0, or 1 if any test failed. `rng` is left past the
// draws of every test reported, before those of a test that ended the run.
// Whatever the sharing, the copies, the reports and `rng` are those of one
// thread copying the tests in order.
int run(RandomSource& rng, std::ostream& report, std::ostream& errors, const KernelSet& kernels,
        SeriesSharing sharing = {});

} // namespace testdata::perturb

#endif
