// generate's one choice of kernels: the plain forms everywhere; on x86-64
// the SSE2 forms, and SSE4.1's value draws, BMI2's bit deposit and AVX2's
// batched selection where the processor has them.
#include "kernels.hpp"

#include "build_target.hpp"
#include "cpu_features.hpp"
#include "kernels/choose_slots.hpp"
#include "kernels/line_pairs.hpp"
#include "kernels/value_draws.hpp"

#include <array>

namespace testdata::generate {

namespace {

// The last set the processor runs; but the deposit only where it is fast:
// older AMD processors have BMI2 but run the deposit in hundreds of cycles,
// slower than the broadword select.
const KernelSet& choose() noexcept
{
    const std::span<const KernelSet> sets = kernel_sets();
    for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
        if (set->runnable && (!set->deposit || has_fast_bit_deposit())) {
            return *set;
        }
    }
    return sets.front();
}

} // namespace

std::span<const KernelSet> kernel_sets() noexcept
{
    // Asked once: whether the processor runs each set.
    static const auto sets = std::to_array<KernelSet>({
        {"plain", true, false, plain::choose_slots, plain::draw_values, plain::put_pairs},
#ifdef TESTDATA_X86_64
        {"sse2", true, false, sse2::choose_slots, sse2::draw_values, sse2::put_pairs},
        {"sse4.1", has_sse41(), false, sse2::choose_slots, sse41::draw_values, sse2::put_pairs},
        {"bmi2", has_sse41() && has_bmi2(), true, bmi2::choose_slots, sse41::draw_values, sse2::put_pairs},
        {"avx2-broadword", has_avx2() && has_bmi2() && has_sse41(), false, avx2::choose_slots_broadword,
         sse41::draw_values, sse2::put_pairs},
        {"avx2", has_avx2() && has_bmi2() && has_sse41(), true, avx2::choose_slots, sse41::draw_values,
         sse2::put_pairs},
#endif
    });
    return sets;
}

const KernelSet& chosen_kernels() noexcept
{
    static const KernelSet& chosen = choose();
    return chosen;
}

} // namespace testdata::generate
