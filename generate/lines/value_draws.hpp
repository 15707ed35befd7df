// The value draws kernel's type: the listing's value draws, many at a time.
#ifndef TESTDATA_VALUE_DRAWS_HPP
#define TESTDATA_VALUE_DRAWS_HPP

#include "random_source.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::generate {

// The value draws of `count` slots as line offsets: values[k] = (the draw
// % 101) << shift for the next `count` draws, in order, leaving rng as if it
// had made them one by one. The shift (up to 8) turns a value into the byte
// offset of its entry in a table.
using ValueDraws = void (*)(RandomSource& rng, std::uint16_t* values, std::size_t count, unsigned shift) noexcept;

} // namespace testdata::generate

#endif
