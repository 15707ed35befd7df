#ifndef TESTDATA_RANDOM_SOURCE_HPP
#define TESTDATA_RANDOM_SOURCE_HPP

#include <cstdint>

namespace testdata {

// The 15-bit linear congruential generator that every random choice of the
// tools comes from. Its sequence for a given seed is part of the tools'
// output contract: a seed (the clock's second) reproduces a run's test data.
class RandomSource {
public:
    static constexpr std::uint32_t max_value = 0x7FFF;

    void seed(std::uint32_t value) noexcept { state_ = value; }

    // Seeds with the low 32 bits of the current time in whole seconds since
    // 1970-01-01 00:00:00 UTC.
    void seed_from_clock();

    // Advances the state and returns a value from 0 to 32767.
    std::uint32_t next() noexcept
    {
        state_ = state_ * 214013U + 2531011U;
        return (state_ >> 16) & max_value;
    }

private:
    std::uint32_t state_ = 1;
};

// The seed that seed_from_clock uses for a given count of seconds since 1970.
constexpr std::uint32_t seed_for_seconds(std::int64_t seconds) noexcept
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

} // namespace testdata

#endif
