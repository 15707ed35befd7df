// generate's list of kernel sets.
#include "generate_kernels.hpp"

#include <array>

namespace testdata::generate {

std::span<const KernelSet> kernel_sets() noexcept
{
    static const auto sets = std::to_array<KernelSet>({
        plain_kernel_set(),
#ifdef TESTDATA_X86_64
        sse2_kernel_set(),
        sse41_kernel_set(),
        bmi2_kernel_set(),
        avx2_broadword_kernel_set(),
        avx2_kernel_set(),
        avx512_kernel_set(),
#endif
    });
    return sets;
}

} // namespace testdata::generate
