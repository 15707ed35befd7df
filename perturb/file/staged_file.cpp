// Staging of a copy in a temporary file and its atomic rename into place.
#include "staged_file.hpp"

#include "descriptor_buffer.hpp"
#include "file_api.hpp"
#include "temporary_file.hpp"
#include "windows_path.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include "windows_api.hpp"
#endif

namespace testdata::perturb {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
bool writable(const fs::path& path)
{
    // The read-only attribute, as opening the file for writing sees it.
    return _waccess(path.c_str(), 2) == 0;
}

// The temporary file's name is longer than the copy's: where the copy's
// full path fits Windows' old limit and the temporary file's does not, the
// \\?\ form reaches it all the same.
fs::path temporary_path(const fs::path& path)
{
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    return windows_file_path(path.native(), current.native());
}

// Windows' counterpart of the permission bits that a replaced copy keeps
// on POSIX systems: its hidden and system attributes.
bool keep_attributes(const fs::path& from, const fs::path& to)
{
    const DWORD kept = GetFileAttributesW(from.c_str());
    constexpr DWORD carried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (kept == INVALID_FILE_ATTRIBUTES || (kept & carried) == 0) {
        return true;
    }
    const DWORD own = GetFileAttributesW(to.c_str());
    return own != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(to.c_str(), (own & ~FILE_ATTRIBUTE_NORMAL) | (kept & carried)) != 0;
}
#else
bool writable(const fs::path& path)
{
    return access(path.c_str(), W_OK) == 0;
}

// The permissions a new file gets from the umask; read once, as reading it
// means setting it.
mode_t new_file_mode()
{
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}
#endif

int errno_of(const std::error_code& ec)
{
    return ec.category() == std::generic_category() ? ec.value() : EIO;
}

} // namespace

bool StagedFile::check_target()
{
    // Follow symbolic links as opening would, so that the text replaces the
    // link's target and the link stays. 40 is Linux's limit on links.
    real_ = target_;
    for (int links = 0;; ++links) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(real_, ec);
        if (status.type() == fs::file_type::not_found) {
            return true; // a new file
        }
        if (ec) {
            errno = errno_of(ec);
            return false;
        }
        if (status.type() != fs::file_type::symlink) {
            if (status.type() == fs::file_type::directory) {
                errno = EISDIR;
                return false;
            }
            if (!writable(real_)) {
                if (errno == 0) {
                    errno = EACCES;
                }
                return false;
            }
            replaces_ = true;
            mode_ = status.permissions() & fs::perms::all;
            return true;
        }
        if (links == 40) {
            errno = ELOOP;
            return false;
        }
        const fs::path link = fs::read_symlink(real_, ec);
        if (ec) {
            errno = errno_of(ec);
            return false;
        }
        real_ = link.is_absolute() ? link : real_.parent_path() / link;
    }
}

bool StagedFile::create_temporary()
{
    // The name only has to differ from other files in the folder; the clock
    // and a counter make a collision with a concurrent run unlikely, and an
    // existing file of that name is never opened.
    static std::uint64_t counter = 0;
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << '.' << real_.filename().string() << '.' << std::hex << (ticks + counter++) << ".tmp";
        errno = 0;
#ifdef _WIN32
        const fs::path temporary = temporary_path(real_.parent_path() / name.str());
#else
        const fs::path temporary = real_.parent_path() / name.str();
#endif
        const int descriptor = create_temporary_file(temporary);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        buffer_.attach(descriptor, replaces_);
        staged_ = true;
#ifdef _WIN32
        if (replaces_ && !keep_attributes(real_, temporary)) {
            discard();
            errno = EACCES;
            return false;
        }
#else
        // The replaced copy's permissions, not the umask's.
        const auto mode = static_cast<mode_t>(mode_);
        if (replaces_ && mode != new_file_mode() && fchmod(descriptor, mode) != 0) {
            const int error_number = errno;
            discard();
            errno = error_number;
            return false;
        }
#endif
        return true;
    }
    errno = EEXIST;
    return false;
}

bool StagedFile::create()
{
    errno = 0;
    return check_target() && create_temporary();
}

bool StagedFile::commit(std::error_code& why)
{
    stream_.flush();
    const int close_error = buffer_.close();
    if (close_error != 0 || !stream_) {
        why = std::error_code(close_error != 0 ? close_error : failure_of(stream_), std::generic_category());
        return false;
    }
    rename_temporary_file(real_, why);
    if (why) {
        return false;
    }
    staged_ = false;
    return true;
}

void StagedFile::discard()
{
    buffer_.close();
    if (staged_) {
        remove_temporary_file();
        staged_ = false;
    }
}

} // namespace testdata::perturb
