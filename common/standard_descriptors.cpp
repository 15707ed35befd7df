// Standard descriptors that the process started without, held on the null
// device.
#include "standard_descriptors.hpp"

#include "file_api.hpp"

#include <cerrno>

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace testdata {

namespace {

#ifdef _WIN32
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

bool is_open(int descriptor) noexcept
{
#ifdef _WIN32
    struct _stat64 status {};
    return _fstat64(descriptor, &status) == 0;
#else
    return ::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF;
#endif
}

int open_null(int flags) noexcept
{
#ifdef _WIN32
    return ::_open(null_device, flags | _O_BINARY);
#else
    return ::open(null_device, flags);
#endif
}

} // namespace

void hold_standard_descriptors() noexcept
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (is_open(descriptor)) {
            continue;
        }
        // The lowest free number: this one, as those below it are open.
        const int held = open_null(descriptor == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != descriptor) {
            // Not a free number after all (a runtime that numbers
            // otherwise): put it where it belongs.
#ifdef _WIN32
            ::_dup2(held, descriptor);
            ::_close(held);
#else
            ::dup2(held, descriptor);
            ::close(held);
#endif
        }
    }
}

} // namespace testdata
