// The tokenizer's forms: the plain one inline, for the reader's quick
// path, and the window form of x86-64.
#ifndef TESTDATA_TOKENIZE_HPP
#define TESTDATA_TOKENIZE_HPP

#include "build_target.hpp"
#include "kernels/tokenize_plain.hpp"

#include <cstddef>
#include <cstdint>

#ifdef TESTDATA_X86_64
namespace testdata::perturb::sse2 {

// As plain::tokenize, sixty-four bytes at a time: the white space, digits
// and signs of a window are found at once, and its tokens are cut at those
// bits. Each token's start then no longer waits on the parse of the one
// before, which bounded the plain path. Also takes unsigned numbers of 8
// digits; passes over a token such as "12a" that the plain path takes as
// 12 and stops at.
Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept;

} // namespace testdata::perturb::sse2
#endif

#endif
