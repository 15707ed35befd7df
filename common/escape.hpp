// Bytes of a file or a command line made safe to show in a message.
#ifndef TESTDATA_ESCAPE_HPP
#define TESTDATA_ESCAPE_HPP

#include <string>
#include <string_view>

namespace testdata {

// Printable ASCII stands as it is; every other byte, the quote character
// and the backslash become \xHH, so that a binary file cannot send control
// sequences to the user's terminal and a quoted text shows where it ends.
std::string escaped(std::string_view bytes, char quote);

// escaped() between two quote characters.
std::string quoted(std::string_view bytes, char quote);

} // namespace testdata

#endif
