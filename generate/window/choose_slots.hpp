// The selection kernel's type: the B selection draws over the slot window.
#ifndef TESTDATA_CHOOSE_SLOTS_HPP
#define TESTDATA_CHOOSE_SLOTS_HPP

#include "random_source.hpp"
#include "slot_window.hpp"

#include <cstdint>

namespace testdata::generate {

// Makes the draws of a selection of b among n slots (0 <= b < n) on the
// window; every form gives the same result.
using SlotChooser = void (*)(SlotWindow& window, RandomSource& rng, std::int32_t b, std::int32_t n) noexcept;

} // namespace testdata::generate

#endif
