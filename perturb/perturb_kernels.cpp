// perturb's one choice of kernels: the plain forms everywhere, the SSE2
// forms on every x86-64, and the AVX2 forms where the processor has AVX2
// and BMI2.
#include "perturb_kernels.hpp"

#include "build_target.hpp"
#include "instruction_sets.hpp"
#include "kernel_choice.hpp"

#include <array>

namespace testdata::perturb {

namespace {

#ifdef TESTDATA_X86_64
// SSE2 is in every x86-64, so its set needs nothing more.
constexpr Features avx2_needs = needs_of(TESTDATA_TARGET_AVX2);
#endif

const auto sets = std::to_array<KernelSet>({
    {"plain", 0, 0, plain::tokenize, plain::perturb_values},
#ifdef TESTDATA_X86_64
    {"sse2", 0, 0, sse2::tokenize, sse2::perturb_values},
    {"avx2", avx2_needs, avx2_needs, avx2::tokenize, avx2::perturb_values},
#endif
});

} // namespace

std::span<const KernelSet> kernel_sets() noexcept
{
    return sets;
}

const KernelSet& choose_kernels(Features offered) noexcept
{
    return last_wanted<KernelSet>(sets, offered);
}

const KernelSet& chosen_kernels() noexcept
{
    return chosen_here<KernelSet>(sets);
}

} // namespace testdata::perturb
