// perturb's plain kernel set, for any processor: the tokenizer one quick
// number at a time, and the value rule one value at a time.
#include "perturb_set_prelude.hpp"

#define TESTDATA_KERNEL_SET plain
#include "kernels/kernel_set_begin.hpp"

namespace {

Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    return quick_numbers(first, last, values, count);
}

void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept
{
    for (std::size_t k = 0; k < count; ++k) {
        results[k] = static_cast<std::uint16_t>(perturb_value(values[k], rng));
    }
}

} // namespace

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static constexpr KernelSet set{{TESTDATA_KERNEL_SET_NAME}, this_set::tokenize, this_set::perturb_values};
    return set;
}
