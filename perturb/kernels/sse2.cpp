// perturb's SSE2 kernel set, for every x86-64: the tokenizer's window form,
// white space, digit and sign bits of 64 bytes at a time with numbers
// converted four at a time; and the value rule sixteen values at a time.
#include "perturb_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET sse2
#include "kernels/kernel_set_begin.hpp"

#include "kernels/lane_groups_generic.hpp"
#include "kernels/random_lanes_sse2.hpp"
#include "pieces/window_tokens_generic.hpp"

namespace {

// A minus sign among the digit values that Scan stores.
constexpr std::uint8_t minus_byte = 0x80;

class Scan {
public:
    static constexpr std::ptrdiff_t room = quick_room;
    static constexpr bool finds_ends = false;

    // Also stores the digit values of the 64 bytes: a minus sign as
    // minus_byte, and 0 for every other byte that is not a digit, so that a
    // token's bytes read as its number with leading zeros, and its sign.
    WindowBits bits(const char* p) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        // The bytes at most `span`, unsigned.
        const auto at_most = [&](__m128i offset, char span) {
            return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(span)), zero);
        };
        const auto bits_of = [](__m128i flags, std::size_t block) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(flags))) << (16 * block);
        };
        std::uint64_t space = 0;
        std::uint64_t digit = 0;
        std::uint64_t sign = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
            // White space: the blank, and tab to carriage return (9 to 13).
            space |= bits_of(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                          at_most(_mm_sub_epi8(bytes, _mm_set1_epi8('\t')), 4)),
                             b);
            const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
            const __m128i is_digit = at_most(offset, 9);
            const __m128i is_minus = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'));
            _mm_store_si128(reinterpret_cast<__m128i*>(digits_.data() + 16 * b),
                            _mm_or_si128(_mm_and_si128(offset, is_digit),
                                         _mm_and_si128(is_minus, _mm_set1_epi8(static_cast<char>(minus_byte)))));
            digit |= bits_of(is_digit, b);
            sign |= bits_of(_mm_or_si128(is_minus, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+'))), b);
        }
        return window_bits(space, sign, ~(space | digit | sign));
    }

    [[nodiscard]] std::uint64_t word(const char* /*window*/, unsigned start) const noexcept
    {
        std::uint64_t word = 0;
        std::memcpy(&word, digits_.data() + start, sizeof word);
        return word;
    }

    // Four at a time: byte digits widen to 16 bits and combine by pairs,
    // then quads, then octets, with multiply-adds whose operands never
    // leave 16 bits; a word's sum of minus bytes gives its sign.
    static void convert(const std::uint64_t* words, std::size_t n, std::int32_t* values) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        // pmaddwd weights: the first of each two 16-bit lanes is the more
        // significant.
        const __m128i tens = _mm_set1_epi32(0x0001000A);
        const __m128i hundreds = _mm_set1_epi32(0x00010064);
        const __m128i ten_thousands = _mm_set1_epi32(0x00012710);
        const __m128i minus = _mm_set1_epi8(static_cast<char>(minus_byte));
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i words01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
            const __m128i words23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 2));
            const __m128i signs01 = _mm_and_si128(words01, minus);
            const __m128i signs23 = _mm_and_si128(words23, minus);
            const __m128i first = _mm_xor_si128(words01, signs01);
            const __m128i second = _mm_xor_si128(words23, signs23);
            const __m128i pairs01 = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(first, zero), tens),
                                                    _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), tens));
            const __m128i pairs23 = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(second, zero), tens),
                                                    _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), tens));
            const __m128i quads = _mm_packs_epi32(_mm_madd_epi16(pairs01, hundreds), _mm_madd_epi16(pairs23, hundreds));
            const __m128i magnitudes = _mm_madd_epi16(quads, ten_thousands);
            // Each word's sum of sign bytes (minus_byte or 0) lies in the
            // low half of its 64-bit lane; packed, one 32-bit lane a word.
            const __m128i sums = _mm_packs_epi32(_mm_sad_epu8(signs01, zero), _mm_sad_epu8(signs23, zero));
            const __m128i flips = _mm_cmpgt_epi32(sums, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                             _mm_sub_epi32(_mm_xor_si128(magnitudes, flips), flips));
        }
        for (; i < n; ++i) {
            constexpr std::uint64_t minus_bytes = 0x0101010101010101U * minus_byte;
            const std::uint64_t word = words[i];
            values[i] = signed_value(octet_value(word & ~minus_bytes), (word & minus_bytes) != 0);
        }
    }

private:
    // The window's digit values, and the seven bytes an eight-byte load at
    // its last byte reads past it.
    alignas(16) std::array<std::uint8_t, 64 + 8> digits_{};
};

} // namespace

Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    return tokenize_windows<Scan>(first, last, values, count);
}

namespace {

// draws / divisors, truncated, for eight 16-bit lanes, through
// single-precision division: exact here. A draw x and a divisor d are below
// 2^16, so both convert exactly; the true quotient x / d lies at least 1/d
// below the next whole number, and the division's rounding moves it by at
// most (x / d) / 2^24, which is less while x stays below 2^24.
__m128i quotients(__m128i draws, __m128i divisors) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const auto half = [&](__m128i a, __m128i b) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), _mm_cvtepi32_ps(b)));
    };
    const __m128i low = half(_mm_unpacklo_epi16(draws, zero), _mm_unpacklo_epi16(divisors, zero));
    const __m128i high = half(_mm_unpackhi_epi16(draws, zero), _mm_unpackhi_epi16(divisors, zero));
    return _mm_packs_epi32(low, high);
}

// The rule for eight values, saturated to 16 bits, and their draws. The
// saturation changes no result: above 32767 the lowest outcome x - s is
// above 1000, below -32768 the highest, x + 2, is below 1.
__m128i rule(__m128i x, __m128i draws) noexcept
{
    // s = max(x / 10, 2), with x / 10 as x * 52429 / 2^19, exact for every
    // 16-bit x; a negative x gets s = 2 whatever its quotient.
    const __m128i tenth =
        _mm_srli_epi16(_mm_mulhi_epu16(_mm_max_epi16(x, _mm_setzero_si128()), _mm_set1_epi16(-13107)), 3);
    const __m128i spread = _mm_max_epi16(tenth, _mm_set1_epi16(2));
    const __m128i divisor = _mm_add_epi16(_mm_add_epi16(spread, spread), _mm_set1_epi16(1));
    const __m128i rest = _mm_sub_epi16(draws, _mm_mullo_epi16(quotients(draws, divisor), divisor));
    // Saturating, so that the sum cannot wrap: a saturated sum is held to
    // 1000 all the same.
    const __m128i moved = _mm_subs_epi16(_mm_adds_epi16(x, rest), spread);
    return _mm_min_epi16(_mm_max_epi16(moved, _mm_set1_epi16(1)), _mm_set1_epi16(1000));
}

} // namespace

void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept
{
    const auto load = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const __m128i*>(values + at);
        return _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
    };
    in_lane_halves<Sse2Product>(
        rng, count,
        [&](__m128i draws, std::size_t k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(results + k), rule(load(k), draws));
        },
        [&](std::size_t k) { results[k] = static_cast<std::uint16_t>(perturb_value(values[k], rng)); });
}

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static constexpr KernelSet set{{TESTDATA_KERNEL_SET_NAME}, this_set::tokenize, this_set::perturb_values};
    return set;
}
#endif
