// The tokenizer's window loop: tokens cut at the white space, digit and
// sign bits of 64 bytes at a time and converted in batches after, the body
// of the vector forms, each of which brings its window scan and its
// conversion. Included by each of them inside its set's namespace and
// target region, after <array>, <bit>, <cstddef>, <cstdint> and
// tokenize.hpp, so that each set compiles a copy of its own.
#ifndef TESTDATA_WINDOW_TOKENS_GENERIC_HPP
#define TESTDATA_WINDOW_TOKENS_GENERIC_HPP

// Bit i set when byte i of a window is white space; and the bytes that bar
// a token from the quick path: any byte that is no digit, no sign and no
// white space, and a sign that does not open its token or is all of it.
// The window's first byte counts as opening one.
struct WindowBits {
    std::uint64_t space;
    std::uint64_t barred;
};

// From the window's white space, its signs and its other bytes: those that
// are neither, nor digits.
inline WindowBits window_bits(std::uint64_t space, std::uint64_t sign, std::uint64_t other) noexcept
{
    const std::uint64_t opens = space << 1 | 1U;
    return {space, other | (sign & ~opens) | (sign & space >> 1)};
}

// Bit i set when bytes i to i + 8 of the window are all token bytes: a
// token of nine bytes or more, which the quick path leaves to the general
// one.
inline std::uint64_t long_tokens(std::uint64_t text) noexcept
{
    const std::uint64_t two = text & text >> 1;
    const std::uint64_t four = two & two >> 2;
    return four & four >> 4 & text >> 8;
}

// Up to `count` numbers from [first, last), as a Tokenizer takes them.
// Tokens are cut at the window's bits first and converted in batches
// after: each token's start then waits on nothing but the bits, and the
// conversion runs several numbers a step. `Scan` brings:
// - room, the bytes it reads from a window's start;
// - bits(window), the window's WindowBits;
// - word(window, start), eight bytes from a token's start, as
//   convert() takes them once the bytes after the token are shifted out;
// - convert(words, n, values), n such words, each a token moved to the top
//   of its word, into numbers;
// - finds_ends: whether convert() takes the eight bytes from a token's
//   start as they stand instead, and finds the token's end itself at the
//   first byte that is no digit or sign. Where the window's tokens are all
//   numbers, each is then cut at its start alone.
template <class Scan>
Tokenized tokenize_windows(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    // Room for a window's tokens (at most 32: a byte each and a blank)
    // after the point at which they are converted.
    constexpr std::size_t most = 96;
    constexpr std::size_t convert_at = most - 32;
    std::array<std::uint64_t, most> pending; // cut and not yet converted
    Scan scan;
    std::size_t held = 0;
    std::size_t converted = 0;
    const auto convert_held = [&] {
        Scan::convert(pending.data(), held, values + converted);
        converted += held;
        held = 0;
    };
    const auto finish = [&](const char* taken) {
        convert_held();
        return Tokenized{converted, taken};
    };
    const char* window = first;
    const char* taken = first; // the end of the last number taken
    while (converted + held < count && last - window >= Scan::room) {
        if (held > convert_at) {
            convert_held();
        }
        const WindowBits bits = scan.bits(window);
        const std::uint64_t text = ~bits.space;
        // A token starts at a byte of text after white space, or at the
        // window's start; one ends before white space that follows text,
        // so a token that reaches the window's last byte has no end here.
        std::uint64_t starts = text & ~(text << 1);
        std::uint64_t ends = bits.space & text << 1;
        // The token from `start` to `end`, eight bytes at most, moved to
        // the top of its word unless convert() finds its end.
        const auto cut = [&](unsigned start, unsigned end) {
            std::uint64_t word = scan.word(window, start);
            if constexpr (!Scan::finds_ends) {
                word <<= 8 * (8 + start - end);
            }
            pending[held] = word;
            ++held;
        };
        if ((bits.barred | long_tokens(text)) == 0 && count - converted - held >= 32) {
            // Every token that ends in the window is a number to take.
            if (ends != 0) {
                taken = window + (63 - std::countl_zero(ends));
            }
            if constexpr (Scan::finds_ends) {
                for (int k = std::popcount(ends); k > 0; --k) {
                    pending[held++] = scan.word(window, static_cast<unsigned>(std::countr_zero(starts)));
                    starts &= starts - 1;
                }
            } else {
                while (ends != 0) {
                    cut(static_cast<unsigned>(std::countr_zero(starts)), static_cast<unsigned>(std::countr_zero(ends)));
                    starts &= starts - 1;
                    ends &= ends - 1;
                }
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

#endif
