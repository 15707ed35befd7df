// perturb's one choice of kernels: the plain forms everywhere, the SSE2
// forms on every x86-64.
#include "kernels.hpp"

#include "build_target.hpp"
#include "kernels/tokenize.hpp"
#include "kernels/value_rule_batch.hpp"

#include <array>

namespace testdata::perturb {

namespace {

// SSE2 is in every x86-64, so nothing here asks the processor.
const auto sets = std::to_array<KernelSet>({
    {"plain", true, plain::tokenize, plain::perturb_values},
#ifdef TESTDATA_X86_64
    {"sse2", true, sse2::tokenize, sse2::perturb_values},
#endif
});

} // namespace

std::span<const KernelSet> kernel_sets() noexcept
{
    return sets;
}

const KernelSet& chosen_kernels() noexcept
{
    return sets.back();
}

} // namespace testdata::perturb
