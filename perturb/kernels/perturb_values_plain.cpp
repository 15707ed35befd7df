// The perturbation rule for a batch of values, one value at a time.
#include "perturb_values.hpp"

#include "value_rule.hpp"

namespace testdata::perturb::plain {

void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept
{
    for (std::size_t k = 0; k < count; ++k) {
        results[k] = static_cast<std::uint16_t>(perturb_value(values[k], rng));
    }
}

} // namespace testdata::perturb::plain
