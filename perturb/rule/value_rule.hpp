// The perturbation rule for one value.
#ifndef TESTDATA_VALUE_RULE_HPP
#define TESTDATA_VALUE_RULE_HPP

#include "random_source.hpp"

#include <cstdint>

namespace testdata::perturb {

// Moves x by a random amount of about a tenth of its size (at least 2 either
// way) and holds the result within 1 to 1000. Takes exactly one draw.
std::int32_t perturb_value(std::int32_t x, RandomSource& rng);

} // namespace testdata::perturb

#endif
