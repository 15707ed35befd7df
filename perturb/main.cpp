// perturb: perturbed copies of the current folder's numbered test inputs,
// written into _private. Arguments are ignored.
#include "descriptor_buffer.hpp"
#include "file/temporary_file.hpp"
#include "kernels/perturb_kernels.hpp"
#include "memory_exhaustion.hpp"
#include "random_source.hpp"
#include "series/series_run.hpp"
#include "standard_descriptors.hpp"

#include <iostream>

int main()
{
    // Before any file is opened: none may become standard output or error.
    testdata::hold_standard_descriptors();
    return testdata::status_unless_exhausted(
        "perturb", std::cerr, testdata::perturb::remove_temporary_file_at_exit, [] {
            testdata::RandomSource rng;
            rng.seed_from_clock();
            return testdata::perturb::run(rng, testdata::standard_output(), std::cerr,
                                          testdata::perturb::chosen_kernels());
        });
}
