// generate's list of kernel sets, and its one choice among them.
#include "generate_kernels.hpp"

#include "kernel_choice.hpp"

#include <array>

namespace testdata::generate {

std::span<const KernelSet> kernel_sets() noexcept
{
    static const auto sets = std::to_array<KernelSet>({
        plain::kernel_set(),
#ifdef TESTDATA_X86_64
        sse2::kernel_set(),
        sse41::kernel_set(),
        bmi2::kernel_set(),
        avx2_broadword::kernel_set(),
        avx2::kernel_set(),
        avx512::kernel_set(),
#endif
    });
    return sets;
}

const KernelSet& choose_kernels(Features offered) noexcept
{
    return last_wanted<KernelSet>(kernel_sets(), offered);
}

const KernelSet& chosen_kernels() noexcept
{
    return chosen_here<KernelSet>(kernel_sets());
}

} // namespace testdata::generate
