// The form of a path to hand to Windows' file calls when the path is longer
// than their old limit of 259 characters.
#ifndef TESTDATA_WINDOWS_PATH_HPP
#define TESTDATA_WINDOWS_PATH_HPP

#include <cstddef>
#include <string>
#include <string_view>

namespace testdata::perturb {

// The most characters a path may have in a call that takes no \\?\ form,
// where the system does not lift the limit: MAX_PATH, 260, with the
// terminating null.
inline constexpr std::size_t windows_path_limit = 259;

// `path` as it is when its full form, against the current folder
// `current`, is within the limit; otherwise that full form as \\?\C:\...
// or \\?\UNC\server\share\..., which Windows takes at any length. The full
// form has backslashes only and no . or .. parts, as the \\?\ form needs.
// Pure text, so that it is tested on every system; used on Windows.
std::wstring windows_file_path(std::wstring_view path, std::wstring_view current);

} // namespace testdata::perturb

#endif
