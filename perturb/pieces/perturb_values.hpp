// The batch kernel of the perturbation rule's type: a batch of values
// perturbed in order.
#ifndef TESTDATA_PERTURB_VALUES_HPP
#define TESTDATA_PERTURB_VALUES_HPP

#include "random_source.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

// results[k] = perturb_value(values[k], rng) for `count` values, in order.
using ValueBatch = void (*)(const std::int32_t* values, std::uint16_t* results, std::size_t count,
                            RandomSource& rng) noexcept;

} // namespace testdata::perturb

#endif
