// perturb's AVX2 kernel set, for processors with AVX2 and BMI2: the
// tokenizer's window form with each token's eight bytes loaded from the
// text and numbers converted eight at a time; and the value rule sixteen
// values in one register of 16-bit lanes.
#include "perturb_set_prelude.hpp"

#ifdef TESTDATA_X86_64
#define TESTDATA_KERNEL_SET avx2
#include "kernels/kernel_set_begin.hpp"

#include "kernels/lane_groups_generic.hpp"
#include "kernels/random_lanes_avx2.hpp"
#include "pieces/window_tokens_generic.hpp"

namespace {

std::uint64_t bits_of(__m256i flags) noexcept
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(flags)));
}

struct Scan {
    // A token may start at the window's last byte, and its eight bytes are
    // read from there.
    static constexpr std::ptrdiff_t room = quick_room + 8;
    static constexpr bool finds_ends = true;

    // Each byte classed at once by two table look-ups, one by each half of
    // the byte, whose classes in common are the byte's: bit 7 a sign, bit
    // 6 the blank, bit 5 tab to carriage return (9 to 13), bit 0 a digit.
    // Bytes from 0x80 up find nothing in the first table.
    [[nodiscard]] WindowBits bits(const char* p) const noexcept
    {
        const __m256i by_low = _mm256_setr_epi8(0x41, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x21, 0x20, -0x60,
                                                0x20, -0x60, 0, 0, 0x41, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                                0x21, 0x20, -0x60, 0x20, -0x60, 0, 0);
        const __m256i by_high = _mm256_setr_epi8(0x20, 0, -0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0,
                                                 -0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m256i zero = _mm256_setzero_si256();
        std::uint64_t not_space = 0;
        std::uint64_t sign = 0;
        std::uint64_t other = 0;
        for (std::size_t half = 0; half < 2; ++half) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
            const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
            const __m256i classes =
                _mm256_and_si256(_mm256_shuffle_epi8(by_low, bytes), _mm256_shuffle_epi8(by_high, high));
            not_space |= bits_of(_mm256_cmpeq_epi8(_mm256_and_si256(classes, _mm256_set1_epi8(0x60)), zero))
                         << (32 * half);
            sign |= bits_of(classes) << (32 * half);
            other |= bits_of(_mm256_cmpeq_epi8(classes, zero)) << (32 * half);
        }
        return window_bits(~not_space, sign, other);
    }

    [[nodiscard]] std::uint64_t word(const char* window, unsigned start) const noexcept
    {
        std::uint64_t word = 0;
        std::memcpy(&word, window + start, sizeof word);
        return word;
    }

    // Eight at a time. A token's end is its first byte below '+', which,
    // as the window loop cuts only tokens of digits and signs that end in
    // the window, is the white space after it; that byte and every byte
    // after it are cleared, and the token moved to the top of its word.
    // Then the digits' values combine by pairs (pmaddubsw), quads and
    // octets (pmaddwd), the first of each two the more significant, and a
    // word's minus sign gives its sign; the cleared bytes read as leading
    // zeros.
    static void convert(const std::uint64_t* words, std::size_t n, std::int32_t* values) noexcept
    {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            convert8(words + i, values + i);
        }
        if (i != n) {
            std::array<std::uint64_t, 8> rest{};
            std::array<std::int32_t, 8> numbers{};
            std::memcpy(rest.data(), words + i, (n - i) * sizeof rest[0]);
            convert8(rest.data(), numbers.data());
            std::memcpy(values + i, numbers.data(), (n - i) * sizeof numbers[0]);
        }
    }

private:
    static void convert8(const std::uint64_t* words, std::int32_t* values) noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i tens = _mm256_set1_epi16(0x010A);
        const __m256i hundreds = _mm256_set1_epi32(0x00010064);
        const __m256i ten_thousands = _mm256_set1_epi32(0x00012710);
        const auto to_top = [&](__m256i text) {
            // Where a word's first byte below '+' is byte j, the lowest
            // bit of its flags is bit 8 * j, and the bits below it are the
            // token's; a word with no such byte keeps all eight bytes.
            const __m256i below = _mm256_cmpgt_epi8(_mm256_set1_epi8('+'), text);
            const __m256i lowest = _mm256_and_si256(below, _mm256_sub_epi64(zero, below));
            const __m256i token = _mm256_add_epi64(lowest, _mm256_set1_epi64x(-1));
            // 8 * j, as the sum of 8 over the token's bytes.
            const __m256i bits = _mm256_sad_epu8(_mm256_and_si256(token, _mm256_set1_epi8(8)), zero);
            return _mm256_sllv_epi64(_mm256_and_si256(token, text), _mm256_sub_epi64(_mm256_set1_epi64x(64), bits));
        };
        // What is left of a word is digits, a sign and zeros, all but the
        // digits below '0': less '0', saturated, they are 0.
        const auto quads = [&](__m256i token) {
            const __m256i digits = _mm256_subs_epu8(token, _mm256_set1_epi8('0'));
            return _mm256_madd_epi16(_mm256_maddubs_epi16(digits, tens), hundreds);
        };
        // Each word's count of minus signs, 0 or 1, in the low half of its
        // 64-bit lane.
        const auto minus_signs = [&](__m256i text) {
            return _mm256_sad_epu8(
                _mm256_and_si256(_mm256_cmpeq_epi8(text, _mm256_set1_epi8('-')), _mm256_set1_epi8(1)), zero);
        };
        const __m256i low = to_top(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words)));
        const __m256i high = to_top(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 4)));
        // Packed, in each 128-bit half: two words of `low`, then two of
        // `high`; the signs the same way.
        const __m256i magnitudes = _mm256_madd_epi16(_mm256_packus_epi32(quads(low), quads(high)), ten_thousands);
        const __m256i flips = _mm256_cmpgt_epi32(_mm256_packs_epi32(minus_signs(low), minus_signs(high)), zero);
        const __m256i numbers = _mm256_sub_epi32(_mm256_xor_si256(magnitudes, flips), flips);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), _mm256_permute4x64_epi64(numbers, 0xD8));
    }
};

} // namespace

Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    return tokenize_windows<Scan>(first, last, values, count);
}

namespace {

// a / b, truncated, for eight 32-bit lanes.
__m256i quotients(__m256i a, __m256i b) noexcept
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), _mm256_cvtepi32_ps(b)));
}

// The rule for sixteen values and their draws. Values are first held to
// -2 to 1111, which changes no result: from 1111 up the lowest outcome,
// x - x / 10, is at least 1000; from -2 down the highest, x + 2, is at most
// 0. The divisor 2 * max(x / 10, 2) + 1 is then at most 223, and every
// sum stays within 16 bits.
__m256i rule(__m256i x, __m256i draws) noexcept
{
    x = _mm256_min_epi16(_mm256_max_epi16(x, _mm256_set1_epi16(-2)), _mm256_set1_epi16(1111));
    // x / 10 as x * 52429 / 2^19, exact for every 16-bit x; a negative x
    // gets the spread 2 whatever its quotient.
    const __m256i tenth = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_max_epi16(x, _mm256_setzero_si256()), _mm256_set1_epi16(-13107)), 3);
    const __m256i spread = _mm256_max_epi16(tenth, _mm256_set1_epi16(2));
    const __m256i divisor = _mm256_add_epi16(_mm256_add_epi16(spread, spread), _mm256_set1_epi16(1));
    // draws / divisors through single-precision division, exact as the
    // quotient k and divisor d have k * d below draw + d < 2^24, so no
    // rounding reaches the next whole number.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i quotient =
        _mm256_packs_epi32(quotients(_mm256_unpacklo_epi16(draws, zero), _mm256_unpacklo_epi16(divisor, zero)),
                           quotients(_mm256_unpackhi_epi16(draws, zero), _mm256_unpackhi_epi16(divisor, zero)));
    const __m256i rest = _mm256_sub_epi16(draws, _mm256_mullo_epi16(quotient, divisor));
    const __m256i moved = _mm256_sub_epi16(_mm256_add_epi16(x, rest), spread);
    return _mm256_min_epi16(_mm256_max_epi16(moved, _mm256_set1_epi16(1)), _mm256_set1_epi16(1000));
}

} // namespace

void perturb_values(const std::int32_t* values, std::uint16_t* results, std::size_t count, RandomSource& rng) noexcept
{
    in_lane_groups<RandomLanesAvx2>(
        rng, count,
        [&](RandomLanesAvx2& draws, std::size_t k) {
            const auto* in = reinterpret_cast<const __m256i*>(values + k);
            // Saturated to 16 bits, which the hold to -2 to 1111 makes no
            // difference to; packed in the order of the draws.
            const __m256i x = _mm256_packs_epi32(_mm256_loadu_si256(in), _mm256_loadu_si256(in + 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(results + k),
                                _mm256_permute4x64_epi64(rule(x, draws.next()), 0xD8));
        },
        [&](std::size_t k) { results[k] = static_cast<std::uint16_t>(perturb_value(values[k], rng)); });
}

#include "kernels/kernel_set_end.hpp"

TESTDATA_KERNEL_SET_ENTRY
{
    static constexpr KernelSet set{
        {TESTDATA_KERNEL_SET_NAME, this_set::target}, this_set::tokenize, this_set::perturb_values};
    return set;
}
#endif
