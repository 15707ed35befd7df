// The long-path form of the temporary file's path on Windows, worked out on
// any system.
#include "file/windows_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace perturb = testdata::perturb;

// The temporary file's path for Windows: as given while its full form fits
// the old limit of 259 characters, else that full form as \\?\.
TEST(WindowsFilePath, LongPathsTakeTheVerbatimForm)
{
    const std::wstring temporary = L"_private\\.input.01.txt.18c2e3f4a5b6.tmp"; // 39 characters
    const std::wstring fits(259 - 39 - 3 - 1, L'a');                            // C:\ fits\ temporary: 259
    const std::wstring over = fits + L'b';
    const std::wstring far(300, L'c');
    struct Case {
        std::wstring path, current, expected;
    };
    const std::vector<Case> cases{
        {temporary, L"C:\\contest\\problem1", temporary},
        {temporary, L"C:\\" + fits, temporary},
        {temporary, L"C:\\" + over, L"\\\\?\\C:\\" + over + L'\\' + temporary},
        // Forward slashes, . and .. worked out as Windows would.
        {L"_private/./x/../" + temporary.substr(9), L"C:/" + over + L"/", L"\\\\?\\C:\\" + over + L'\\' + temporary},
        // An absolute path, a share, a current folder already in the form.
        {L"D:\\" + far + L"\\f", L"C:\\x", L"\\\\?\\D:\\" + far + L"\\f"},
        {L"\\\\server\\share\\" + far, L"C:\\x", L"\\\\?\\UNC\\server\\share\\" + far},
        {L"f", L"\\\\?\\C:\\" + far, L"\\\\?\\C:\\" + far + L"\\f"},
        {L"f", L"\\\\?\\UNC\\server\\share\\" + far, L"\\\\?\\UNC\\server\\share\\" + far + L"\\f"},
        {L"\\\\?\\C:\\" + far, L"C:\\x", L"\\\\?\\C:\\" + far},
        // Rooted at the current drive, or the share's root.
        {L"\\" + far, L"C:\\x\\y", L"\\\\?\\C:\\" + far},
        {L"\\" + far, L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\" + far},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(perturb::windows_file_path(c.path, c.current) == c.expected)
            << "a path of " << c.path.size() << " characters in a folder of " << c.current.size();
    }
}
