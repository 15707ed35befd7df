// perturb's list of kernel sets.
#include "perturb_kernels.hpp"

#include <array>

namespace testdata::perturb {

std::span<const KernelSet> kernel_sets() noexcept
{
    static const auto sets = std::to_array<KernelSet>({
        plain_kernel_set(),
#ifdef TESTDATA_X86_64
        sse2_kernel_set(),
        avx2_kernel_set(),
#endif
    });
    return sets;
}

} // namespace testdata::perturb
