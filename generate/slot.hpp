// The slot record of a listing: its kind and its value.
#ifndef TESTDATA_SLOT_HPP
#define TESTDATA_SLOT_HPP

#include <cstdint>

namespace testdata::generate {

enum class Kind : std::uint8_t { g = 0, b = 1 };

// One position of the listing.
struct Slot {
    Kind kind = Kind::g;
    std::int32_t value = 0; // 100 to 200 once drawn
};

} // namespace testdata::generate

#endif
