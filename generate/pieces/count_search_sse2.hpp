// The selection's count search in SSE2. Included by the kernel files that
// use it inside their set's namespace, after <bit>, <cstddef>, <cstdint>,
// <emmintrin.h> and slot_window.hpp.
#ifndef TESTDATA_COUNT_SEARCH_SSE2_HPP
#define TESTDATA_COUNT_SEARCH_SSE2_HPP

// As last_at_most() in a few vector operations: the positions whose count
// is at most `rank` form a run from position 0, so its length is the number
// of trailing ones of the comparison's mask.
inline std::size_t last_at_most_sse2(const RunningCounts& before, std::uint16_t rank) noexcept
{
    const __m128i limit = _mm_set1_epi16(static_cast<short>(rank));
    const __m128i zero = _mm_setzero_si128();
    const auto* lanes = reinterpret_cast<const __m128i*>(before.data());
    // count <= rank exactly when count - rank, saturated at 0, is 0: SSE2
    // and AVX2 compare only signed lanes, and counts pass 32767.
    const auto at_most = [&](int k) {
        return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_loadu_si128(lanes + k), limit), zero);
    };
    const __m128i low = _mm_packs_epi16(at_most(0), at_most(1));
    const __m128i high = _mm_packs_epi16(at_most(2), at_most(3));
    const auto mask =
        static_cast<std::uint32_t>(_mm_movemask_epi8(low)) | static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
    return static_cast<std::size_t>(std::countr_one(mask)) - 1;
}

#endif
