// The AVX-512 selection kernel as the tests build it on any x86-64, through
// SIMDe's emulation of its intrinsics, with the broadword select in place
// of BMI2's deposit.
#ifndef TESTDATA_TESTS_CHOOSE_SLOTS_AVX512_SIMDE_HPP
#define TESTDATA_TESTS_CHOOSE_SLOTS_AVX512_SIMDE_HPP

#include "random_source.hpp"
#include "window/slot_window.hpp"

#include <cstdint>

namespace testdata::generate::avx512_simde {

void emulated_choose_slots(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;

} // namespace testdata::generate::avx512_simde

#endif
