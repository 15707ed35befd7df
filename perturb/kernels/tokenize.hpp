// The tokenizer kernel: white-space separated numbers taken from a byte
// range as long as they are short and well formed, in each form this build
// has.
#ifndef TESTDATA_TOKENIZE_HPP
#define TESTDATA_TOKENIZE_HPP

#include "build_target.hpp"

#include <cstddef>
#include <cstdint>

namespace testdata::perturb {

// What a tokenizer took from a byte range: `count` numbers, the last ending
// at `end` (the range's start when it took none).
struct Tokenized {
    std::size_t count = 0;
    const char* end = nullptr;
};

// Bytes the plain and SSE2 forms may look at from the start of a token or
// a window: a window of 64; up to 16 blanks, a sign and an eight-byte step.
// A form starts no token or window with fewer than these left in its range
// (the AVX2 form with eight more, as it reads a token's bytes from the text).
inline constexpr std::ptrdiff_t quick_room = 64;

// Up to `count` numbers from [first, last) into `values`. Each form takes
// white space, a sign and digits of a 32-bit number, and stops at a token
// it leaves to the reader's general path; forms may stop at different
// tokens, never read another number.
using Tokenizer = Tokenized (*)(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;

// One token at a time, by quick_number().
namespace plain {
Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;
} // namespace plain

#ifdef TESTDATA_X86_64
// Sixty-four bytes at a time: the white space, digits and signs of a
// window are found at once, and its tokens are cut at those bits. Each
// token's start then no longer waits on the parse of the one before, which
// bounded the plain form. Also takes unsigned numbers of 8 digits; passes
// over a token such as "12a" that the plain form takes as 12 and stops at.
namespace sse2 {
Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;
} // namespace sse2

// The same in AVX2 registers, each token's bytes read from the text and
// eight numbers converted a step.
namespace avx2 {
Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;
} // namespace avx2
#endif

} // namespace testdata::perturb

#endif
