// The tools' one random source: a 15-bit linear congruential generator,
// its steps, leaps and seeding.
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
        state_ = step(state_);
        return draw_of(state_);
    }

    // The state, for hot loops that keep it in a local variable (a store
    // through a char pointer may alias the member, which would then be
    // reloaded after every byte written); seed() puts it back.
    [[nodiscard]] std::uint32_t state() const noexcept { return state_; }

    // One step of the generator, and the draw that a state gives.
    static constexpr std::uint32_t step(std::uint32_t state) noexcept { return state * 214013U + 2531011U; }
    static constexpr std::uint32_t draw_of(std::uint32_t state) noexcept { return (state >> 16) & max_value; }

    // `count` steps as one: state * multiplier + increment, modulo 2^32.
    struct Leap {
        std::uint32_t multiplier = 1;
        std::uint32_t increment = 0;
        [[nodiscard]] constexpr std::uint32_t operator()(std::uint32_t state) const noexcept
        {
            return state * multiplier + increment;
        }
    };
    static constexpr Leap leap(std::uint64_t count) noexcept
    {
        // Square and compose: a leap of 2k steps is a leap of k done twice.
        Leap result;
        Leap power{214013U, 2531011U};
        for (; count != 0; count >>= 1) {
            if ((count & 1U) != 0) {
                result = {result.multiplier * power.multiplier, result.increment * power.multiplier + power.increment};
            }
            power = {power.multiplier * power.multiplier, power.increment * power.multiplier + power.increment};
        }
        return result;
    }

    // As `count` calls of next(), whose draws are not needed.
    void discard(std::uint64_t count) noexcept { state_ = leap(count)(state_); }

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
