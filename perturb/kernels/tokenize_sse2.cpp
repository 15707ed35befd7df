// The tokenizer's window path in SSE2: white space, digit and sign bits of
// 64 bytes at a time, tokens cut at those bits and converted four at a time.
#include "perturb/kernels/tokenize.hpp"

#include "common/build_target.hpp"
#include "perturb/quick_number.hpp"

#ifdef TESTDATA_X86_64
#include <array>
#include <bit>
#include <cstring>
#include <emmintrin.h>

namespace testdata::perturb::sse2 {

namespace {

// Bit i set when byte i of the 64 at p is white space; and the bytes that
// bar a token from the quick path: any byte that is no digit, no sign and
// no white space, and a sign that does not open its token or is all of it.
// The window's first byte counts as opening one.
struct WindowBits {
    std::uint64_t space;
    std::uint64_t barred;
};

// A minus sign among the bytes stored by window_bits().
constexpr std::uint8_t minus_byte = 0x80;

// Also stores the digit values of the 64 bytes at `digits`: a minus sign
// as minus_byte, and 0 for every other byte that is not a digit, so that a
// token's bytes read as its number with leading zeros, and its sign.
WindowBits window_bits(const char* p, std::uint8_t* digits) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    // The bytes less `first` that are at most `span`, unsigned.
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
        _mm_store_si128(reinterpret_cast<__m128i*>(digits + 16 * b),
                        _mm_or_si128(_mm_and_si128(offset, is_digit),
                                     _mm_and_si128(is_minus, _mm_set1_epi8(static_cast<char>(minus_byte)))));
        digit |= bits_of(is_digit, b);
        sign |= bits_of(_mm_or_si128(is_minus, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('+'))), b);
    }
    const std::uint64_t opens = space << 1 | 1U;
    const std::uint64_t barred = ~(space | digit | sign) | (sign & ~opens) | (sign & space >> 1);
    return {space, barred};
}

// Bit i set when bytes i to i + 8 of the window are all token bytes: a
// token of nine bytes or more, which the quick path leaves to the general
// one.
std::uint64_t long_tokens(std::uint64_t text) noexcept
{
    const std::uint64_t two = text & text >> 1;
    const std::uint64_t four = two & two >> 2;
    return four & four >> 4 & text >> 8;
}

// Tokens cut from windows and waiting to be converted, all at once.
struct PendingNumbers {
    // Room for a window's tokens (at most 32: a byte each and a blank)
    // after the point at which they are converted.
    static constexpr std::size_t most = 96;
    static constexpr std::size_t convert_at = most - 32;
    // Each token's bytes as window_bits() stores them, the last in the top
    // byte.
    std::array<std::uint64_t, most> words;
};

// The first n pending numbers into `values`, four at a time in SSE2: byte
// digits widen to 16 bits and combine by pairs, then quads, then octets,
// with multiply-adds whose operands never leave 16 bits; a word's sum of
// minus bytes gives its sign.
void convert(const PendingNumbers& pending, std::size_t n, std::int32_t* values) noexcept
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
        const __m128i words01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pending.words.data() + i));
        const __m128i words23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pending.words.data() + i + 2));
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
        // Each word's sum of sign bytes (minus_byte or 0) lies in the low
        // half of its 64-bit lane; packed, one 32-bit lane a word.
        const __m128i sums = _mm_packs_epi32(_mm_sad_epu8(signs01, zero), _mm_sad_epu8(signs23, zero));
        const __m128i flips = _mm_cmpgt_epi32(sums, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i),
                         _mm_sub_epi32(_mm_xor_si128(magnitudes, flips), flips));
    }
    for (; i < n; ++i) {
        constexpr std::uint64_t minus_bytes = 0x0101010101010101U * minus_byte;
        const std::uint64_t word = pending.words[i];
        values[i] = signed_value(octet_value(word & ~minus_bytes), (word & minus_bytes) != 0);
    }
}

} // namespace

// Tokens are cut at the window's bits first, and converted in batches
// after: each token's start then waits on nothing but the bits, and the
// conversion runs four numbers a step.
Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    // The window's digit values, and the seven bytes an eight-byte load at
    // its last byte reads past it.
    alignas(16) std::array<std::uint8_t, 64 + 8> digits{};
    PendingNumbers pending;
    std::size_t held = 0; // cut and not yet converted
    std::size_t converted = 0;
    const auto convert_held = [&] {
        convert(pending, held, values + converted);
        converted += held;
        held = 0;
    };
    const auto finish = [&](const char* taken) {
        convert_held();
        return Tokenized{converted, taken};
    };
    const char* window = first;
    const char* taken = first; // the end of the last number taken
    while (converted + held < count && last - window >= quick_room) {
        if (held > PendingNumbers::convert_at) {
            convert_held();
        }
        const WindowBits bits = window_bits(window, digits.data());
        const std::uint64_t text = ~bits.space;
        // A token starts at a byte of text after white space, or at the
        // window's start; one ends before white space that follows text,
        // so a token that reaches the window's last byte has no end here.
        std::uint64_t starts = text & ~(text << 1);
        std::uint64_t ends = bits.space & text << 1;
        // The token from `start` to `end`, eight bytes at most, moved to
        // the top of its word.
        const auto cut = [&](unsigned start, unsigned end) {
            std::uint64_t word = 0;
            std::memcpy(&word, digits.data() + start, sizeof word);
            pending.words[held] = word << (8 * (8 + start - end));
            ++held;
        };
        if ((bits.barred | long_tokens(text)) == 0 && count - converted - held >= 32) {
            // Every token that ends in the window is a number to take.
            if (ends != 0) {
                taken = window + (63 - std::countl_zero(ends));
            }
            while (ends != 0) {
                cut(static_cast<unsigned>(std::countr_zero(starts)), static_cast<unsigned>(std::countr_zero(ends)));
                starts &= starts - 1;
                ends &= ends - 1;
            }
        } else {
            // Each token checked, up to the first that is no quick number.
            while (ends != 0) {
                const auto start = static_cast<unsigned>(std::countr_zero(starts));
                const auto end = static_cast<unsigned>(std::countr_zero(ends));
                if (end - start > 8 || static_cast<unsigned>(std::countr_zero(bits.barred >> start)) < end - start) {
                    return finish(taken);
                }
                cut(start, end);
                taken = window + end;
                if (converted + held == count) {
                    return finish(taken);
                }
                starts &= starts - 1;
                ends &= ends - 1;
            }
        }
        // On from the token that runs past the window, unless it fills
        // the whole window.
        if (starts == 0) {
            window += 64;
        } else if ((starts & 1U) != 0) {
            break;
        } else {
            window += std::countr_zero(starts);
        }
    }
    return finish(taken);
}

} // namespace testdata::perturb::sse2
#endif
