// The errno value that a failure is reported with: the one recorded, or EIO
// where none was (a failure that gave no reason).
#ifndef TESTDATA_ERROR_NUMBER_HPP
#define TESTDATA_ERROR_NUMBER_HPP

#include <cerrno>
#include <system_error>

namespace testdata {

constexpr int error_or_eio(int error_number) noexcept
{
    return error_number != 0 ? error_number : EIO;
}

// errno as it stands, or EIO.
inline int errno_or_eio() noexcept
{
    return error_or_eio(errno);
}

// The errno that `ec` holds, or EIO where it is of another kind.
inline int errno_of(const std::error_code& ec) noexcept
{
    return ec.category() == std::generic_category() ? ec.value() : EIO;
}

} // namespace testdata

#endif
