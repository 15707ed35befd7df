// The kind of a slot of the listing: G or B.
#ifndef TESTDATA_KIND_HPP
#define TESTDATA_KIND_HPP

#include <cstdint>

namespace testdata::generate {

enum class Kind : std::uint8_t { g = 0, b = 1 };

} // namespace testdata::generate

#endif
