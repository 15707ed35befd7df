// The selection's count search in plain arithmetic: the last of 32 running
// counts that is at most a rank. Included by the kernel files that use it
// inside their set's namespace, after <cstddef>, <cstdint> and
// slot_window.hpp, so that each set compiles a copy of its own.
#ifndef TESTDATA_COUNT_SEARCH_GENERIC_HPP
#define TESTDATA_COUNT_SEARCH_GENERIC_HPP

// The last position whose count is at most `rank`: as a loop of 16-bit
// compares with no branch, which compilers may vectorise.
inline std::size_t last_at_most(const RunningCounts& before, std::uint16_t rank) noexcept
{
    std::size_t at_most = 0;
    for (const std::uint16_t count : before) {
        at_most += count <= rank ? 1 : 0;
    }
    return at_most - 1;
}

#endif
