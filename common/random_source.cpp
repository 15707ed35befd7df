// Seeding the random source from the clock.
#include "random_source.hpp"

#include <chrono>

namespace testdata {

void RandomSource::seed_from_clock()
{
    // system_clock counts Unix time (C++20); floor drops the fraction of the
    // current second.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    seed(seed_for_seconds(now.time_since_epoch().count()));
}

} // namespace testdata
