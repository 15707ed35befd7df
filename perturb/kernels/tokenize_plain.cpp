// The tokenizer in plain arithmetic, one quick number at a time.
#include "tokenize.hpp"

#include "quick_number.hpp"

namespace testdata::perturb::plain {

Tokenized tokenize(const char* first, const char* last, std::int32_t* values, std::size_t count) noexcept
{
    return quick_numbers(first, last, values, count);
}

} // namespace testdata::perturb::plain
