// perturb's one choice of kernels: the plain forms everywhere, the SSE2
// forms on every x86-64.
#include "perturb/kernels.hpp"

#include "common/build_target.hpp"
#include "common/kernel_choice.hpp"

#include <array>

namespace testdata::perturb {

namespace {

// SSE2 is in every x86-64: no set needs more.
const auto sets = std::to_array<KernelSet>({
    {"plain", 0, 0, plain::tokenize, plain::perturb_values},
#ifdef TESTDATA_X86_64
    {"sse2", 0, 0, sse2::tokenize, sse2::perturb_values},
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
