// The pair writer's copies in plain arithmetic: each pair's entry worked out
// from its two offsets, one 16-byte copy a pair. Included by the kernel
// files that use it inside their set's namespace, after <cstring>,
// line_pairs.hpp and line_table.hpp.
#ifndef TESTDATA_PAIR_COPIES_GENERIC_HPP
#define TESTDATA_PAIR_COPIES_GENERIC_HPP

inline char* copy_pairs(char* cursor, const std::uint16_t* offsets, std::size_t pairs, const LinePair* table) noexcept
{
    const auto* const bytes = reinterpret_cast<const char*>(table);
    for (std::size_t k = 0; k < 2 * pairs; k += 2) {
        const std::size_t at = std::size_t{offsets[k]} * lines.size() + offsets[k + 1];
        std::memcpy(cursor, bytes + at, pair_copy_size);
        cursor += 2 * line_length;
    }
    return cursor;
}

#endif
