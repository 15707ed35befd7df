// generate's one choice of kernels: the plain forms everywhere; on x86-64
// the SSE2 forms, and SSE4.1's value draws, BMI2's bit deposit and the
// batched selection of AVX2 or AVX-512 where the processor has them.
#include "generate_kernels.hpp"

#include "build_target.hpp"
#include "kernel_choice.hpp"

#include <array>

namespace testdata::generate {

namespace {

#ifdef TESTDATA_X86_64
// What each set's kernels are built for. The sets whose selection uses the
// bit deposit want it fast as well: older AMD processors run it slower than
// the broadword select.
constexpr Features sse41_needs = needs_of(TESTDATA_TARGET_SSE41);
constexpr Features bmi2_needs = sse41_needs | needs_of(TESTDATA_TARGET_BMI2);
constexpr Features avx2_needs = sse41_needs | needs_of(TESTDATA_TARGET_AVX2);
constexpr Features avx512_needs = sse41_needs | needs_of(TESTDATA_TARGET_AVX512);
// The AVX-512 set runs on Skylake-X and its kin, but their clock drops
// under 512-bit work: it wants VBMI2 as well, which the processors that
// keep their clock have (Ice Lake, Zen 4 and later).
constexpr Features avx512_wants = avx512_needs | feature::fast_deposit | feature::avx512vbmi2;
#endif

const auto sets = std::to_array<KernelSet>({
    {"plain", 0, 0, plain::choose_slots, plain::draw_values, plain::put_pairs},
#ifdef TESTDATA_X86_64
    {"sse2", 0, 0, sse2::choose_slots, sse2::draw_values, sse2::put_pairs},
    {"sse4.1", sse41_needs, sse41_needs, sse2::choose_slots, sse41::draw_values, sse2::put_pairs},
    {"bmi2", bmi2_needs, bmi2_needs | feature::fast_deposit, bmi2::choose_slots, sse41::draw_values, sse2::put_pairs},
    {"avx2-broadword", avx2_needs, avx2_needs, avx2::choose_slots_broadword, sse41::draw_values, sse2::put_pairs},
    {"avx2", avx2_needs, avx2_needs | feature::fast_deposit, avx2::choose_slots, sse41::draw_values, sse2::put_pairs},
    {"avx512", avx512_needs, avx512_wants, avx512::choose_slots, sse41::draw_values, sse2::put_pairs},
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

} // namespace testdata::generate
