// A planted leak's baseline caller: it takes whichever copy of the helper
// the linker keeps.
#include "leak_helper.hpp"

namespace testdata::fixture {

std::uint64_t caller(const std::uint64_t* words, unsigned count)
{
    return shifted_sum(words, count, 5);
}

} // namespace testdata::fixture
