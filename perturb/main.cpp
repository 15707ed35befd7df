// perturb: perturbed copies of the current folder's numbered test inputs,
// written into _private. Arguments are ignored.
#include "descriptor_buffer.hpp"
#include "kernels/perturb_kernels.hpp"
#include "random_source.hpp"
#include "series/series_run.hpp"

#include <iostream>

int main()
{
    testdata::RandomSource rng;
    rng.seed_from_clock();
    return testdata::perturb::run(rng, testdata::standard_output(), std::cerr, testdata::perturb::chosen_kernels());
}
