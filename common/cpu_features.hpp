// What the processor offers beyond the x86-64 baseline, asked at run time.
// Only each tool's kernel choice asks it.
#ifndef TESTDATA_CPU_FEATURES_HPP
#define TESTDATA_CPU_FEATURES_HPP

namespace testdata {

// Whether this processor has SSE4.1. False on every processor that is not
// x86-64, as are the others.
bool has_sse41() noexcept;

// Whether it has BMI2 (and BMI1, which every BMI2 processor has).
bool has_bmi2() noexcept;

// Whether it also runs BMI2's bit deposit in a few cycles: AMD processors
// before Zen 3 (family 19h) decode it into a loop of hundreds of cycles.
bool has_fast_bit_deposit() noexcept;

// Whether it has AVX2, with registers that the operating system saves.
bool has_avx2() noexcept;

} // namespace testdata

#endif
