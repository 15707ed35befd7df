// Opening a test's input file.
#include "input_file.hpp"

#include "file_api.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <share.h>
#endif

namespace testdata::perturb {

InputFile open_input(const std::string& name)
{
    InputFile input;
#ifdef _WIN32
    if (_sopen_s(&input.descriptor, name.c_str(), _O_RDONLY | _O_TEXT, _SH_DENYNO, 0) != 0) {
        input.descriptor = -1;
        return input;
    }
    struct _stat64 status {};
    input.regular = _fstat64(input.descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    input.descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.descriptor < 0) {
        return input;
    }
    struct stat status {};
    const bool known = fstat(input.descriptor, &status) == 0;
    // A folder opens here, where Windows refuses it: it is refused as
    // there, so that it makes no draws on any system.
    if (known && S_ISDIR(status.st_mode)) {
        ::close(input.descriptor);
        input.descriptor = -1;
        errno = EISDIR;
        return input;
    }
    input.regular = known && S_ISREG(status.st_mode);
#endif
    if (input.regular && status.st_size > 0) {
        input.size = static_cast<std::uint64_t>(status.st_size);
    }
    return input;
}

bool open_may_wait(const std::string& name)
{
#ifdef _WIN32
    // Windows opens a named pipe or a device without waiting for its other
    // end.
    (void)name;
    return false;
#else
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
#endif
}

} // namespace testdata::perturb
