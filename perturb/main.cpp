#include "perturb.hpp"
#include "random_source.hpp"

#include <iostream>

// Arguments are ignored: the tool always works on the current folder.
int main()
{
    testdata::RandomSource rng;
    rng.seed_from_clock();
    return testdata::perturb::run(rng, std::cout, std::cerr);
}
