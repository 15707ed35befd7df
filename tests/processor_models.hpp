// The processor models the suite runs under, one to a line of the text
// below, by the emulator that runs them (and so the processor a build for
// them is for): each with the features that the kernel choice finds on it
// (common/instruction_sets.hpp's names), the kernel sets it runs and the set
// each tool chooses there. The kernel tests hold each tool's choice to every
// line, and a run under a model (TESTDATA_MODEL) to its line;
// tests/emulated_processors.sh reads the qemu models from here, and .ci/run
// runs the Bochs one.
#ifndef TESTDATA_TESTS_PROCESSOR_MODELS_HPP
#define TESTDATA_TESTS_PROCESSOR_MODELS_HPP

namespace test_support {

inline constexpr const char* processor_models_text = R"models(
# emulator | model | features | runs | chooses
qemu-x86_64 | qemu64 | sse3 | plain sse2 | perturb:sse2 generate:sse2
qemu-x86_64 | Nehalem | sse3 ssse3 sse41 sse42 popcnt | plain sse2 sse41 | perturb:sse2 generate:sse41
# Zen 2: AVX2 and BMI2, with the slow bit deposit.
qemu-x86_64 | EPYC-Rome | sse3 ssse3 sse41 sse42 popcnt avx avx2 bmi1 bmi2 | plain sse2 sse41 bmi2 avx2_broadword avx2 | perturb:avx2 generate:avx2_broadword
qemu-x86_64 | Haswell-noTSX | sse3 ssse3 sse41 sse42 popcnt avx avx2 bmi1 bmi2 fast_deposit | plain sse2 sse41 bmi2 avx2_broadword avx2 | perturb:avx2 generate:avx2
# AVX-512 F, BW and VL but not VBMI2, and a clock that drops under 512-bit
# work: generate keeps AVX2.
bochs | Skylake-X | sse3 ssse3 sse41 sse42 popcnt avx avx2 bmi1 bmi2 fast_deposit avx512f avx512bw avx512vl | plain sse2 sse41 bmi2 avx2_broadword avx2 avx512 | perturb:avx2 generate:avx2
# aarch64: no set beyond the plain one yet, and no feature the choice reads.
qemu-aarch64 | cortex-a53 | | plain | perturb:plain generate:plain
qemu-aarch64 | neoverse-n1 | | plain | perturb:plain generate:plain
qemu-aarch64 | max | | plain | perturb:plain generate:plain
)models";

} // namespace test_support

#endif
