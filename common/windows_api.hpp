// <windows.h>, for the tools' Windows-only code. Wine's copy of it stands in
// for the Windows SDK's in the MSVC-mode syntax check, where clang-cl needs
// two adjustments that the SDK's headers and MinGW's do not.
#ifndef TESTDATA_WINDOWS_API_HPP
#define TESTDATA_WINDOWS_API_HPP

#include <cerrno> // brings the C runtime's corecrt.h, which tells Wine's headers apart

// No min and max macros, which would take std::min's and std::max's place.
#ifndef NOMINMAX
#define NOMINMAX
#endif

#if defined(__WINE_USE_MSVCRT) && defined(_MSC_VER) && defined(__clang__)
// wchar_t is 16 bits under the MSVC ABI, so WCHAR may be wchar_t, as on
// Windows; and winnt.h defines an inline function under the name of one of
// clang-cl's builtins.
#define WINE_UNICODE_NATIVE
#define _InterlockedCompareExchange128 wine_InterlockedCompareExchange128
#include <windows.h>
#undef _InterlockedCompareExchange128
#else
#include <windows.h>
#endif

#endif
