// The tokenizer kernel's types: white-space separated numbers taken from a
// byte range as long as they are short and well formed.
#ifndef TESTDATA_TOKENIZE_HPP
#define TESTDATA_TOKENIZE_HPP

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
// tokens, never read another number. The plain form takes one token at a
// time by quick_number(); the window forms take 64 bytes at a time: the
// white space, digits and signs of a window are found at once, and its
// tokens are cut at those bits, so that each token's start no longer waits
// on the parse of the one before. They also take unsigned numbers of 8
// digits, and pass over a token such as "12a" that the plain form takes as
// 12 and stops at.
using Tokenizer = Tokenized (*)(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;

} // namespace testdata::perturb

#endif
