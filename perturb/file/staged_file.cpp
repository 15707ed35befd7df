// Staging of a copy in a temporary file and its atomic rename into place.
#include "staged_file.hpp"

#include "descriptor_buffer.hpp"
#include "error_number.hpp"
#include "file_api.hpp"
#include "temporary_file.hpp"
#include "windows_path.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "windows_api.hpp"
#else
#include <climits>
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

// The most characters a name may have in `folder`, read once per folder
// on each thread: reading it takes a statfs and two stats, which a series
// of small tests paid for every test.
std::size_t name_limit([[maybe_unused]] const fs::path& folder)
{
#ifdef _WIN32
    return 255;
#else
    thread_local fs::path last_folder;
    thread_local std::size_t last_limit = 0;
    if (last_limit == 0 || folder != last_folder) {
        const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
        last_limit = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
        last_folder = folder;
    }
    return last_limit;
#endif
}

// ".name.<tag>.tmp", with as much of the name as fits the folder's limit:
// only the tag has to differ from the other files there.
fs::path temporary_name(const fs::path& folder, const fs::path& name, std::uint64_t tag)
{
    using string_type = fs::path::string_type;
    std::array<char, 16> digits{};
    char* const digits_end = std::to_chars(digits.data(), digits.data() + digits.size(), tag, 16).ptr;
    const string_type suffix = fs::path('.' + std::string(digits.data(), digits_end) + ".tmp").native();
    string_type text(1, '.');
    text += name.native();
    const std::size_t limit = name_limit(folder);
    if (text.size() + suffix.size() > limit) {
        text.resize(limit > suffix.size() + 1 ? limit - suffix.size() : 1);
    }
    return folder / fs::path(text + suffix);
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
            kind_ = Kind::created;
            return true;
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
            kind_ = Kind::replaced;
            mode_ = status.permissions() & fs::perms::all;
#ifndef _WIN32
            struct stat own {};
            if (::lstat(real_.c_str(), &own) != 0) {
                return false;
            }
            if (!S_ISREG(own.st_mode)) {
                kind_ = Kind::special;
            }
            owner_ = own.st_uid;
            group_ = own.st_gid;
#endif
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

bool StagedFile::take_owner_and_mode([[maybe_unused]] int descriptor)
{
#ifdef _WIN32
    if (!keep_attributes(real_, temporary_)) {
        errno = EACCES;
        return false;
    }
    return true;
#else
    struct stat own {};
    if (fstat(descriptor, &own) != 0) {
        return false;
    }
    if (static_cast<long long>(own.st_uid) != owner_ || static_cast<long long>(own.st_gid) != group_) {
        if (fchown(descriptor, static_cast<uid_t>(owner_), static_cast<gid_t>(group_)) != 0) {
            if (errno != EPERM) {
                return false;
            }
            // Not ours to give away: the old file is rewritten, and keeps
            // its owner and mode.
            kind_ = Kind::rewritten;
            return true;
        }
    }
    // The replaced copy's permissions, not the umask's; after the owner,
    // whose change may clear them.
    const auto mode = static_cast<mode_t>(mode_);
    return mode == new_file_mode() || fchmod(descriptor, mode) == 0;
#endif
}

bool StagedFile::create_temporary()
{
    // A special file's folder (/dev, say) is no place for a temporary file:
    // the copy is staged beside the name the caller gave.
    const fs::path& beside = kind_ == Kind::special ? target_ : real_;
    // The name only has to differ from other files in the folder; the clock
    // and a counter make a collision with a concurrent run unlikely, and an
    // existing file of that name is never opened.
    static std::atomic<std::uint64_t> counter{0};
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        errno = 0;
        temporary_ = temporary_name(beside.parent_path(), beside.filename(), ticks + counter++);
#ifdef _WIN32
        temporary_ = temporary_path(temporary_);
#endif
        const TemporaryFile created = create_temporary_file(temporary_);
        const int descriptor = created.descriptor;
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        buffer_.attach(descriptor, kind_ == Kind::replaced);
        slot_ = created.slot;
        if (kind_ == Kind::replaced && !take_owner_and_mode(descriptor)) {
            const int error_number = errno;
            discard();
            errno = error_number;
            return false;
        }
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

#ifndef _WIN32
bool StagedFile::write_through(std::error_code& why)
{
    const auto fail = [&why](int error_number) {
        why = std::error_code(error_or_eio(error_number), std::generic_category());
        return false;
    };
    const int from = ::open(temporary_.string().c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return fail(errno);
    }
    // A regular file is not left half rewritten by a signal: the signals
    // wait for the end of the copy, which takes no longer than writing a
    // file. A FIFO's reader may stall, so there they come at once.
    const HeldSignals held(kind_ == Kind::rewritten);
    // No reader on a FIFO refuses the open, rather than wait for one.
    const int flags = kind_ == Kind::special ? O_WRONLY | O_NONBLOCK : O_WRONLY | O_TRUNC;
    const int to = ::open(real_.string().c_str(), flags | O_CLOEXEC);
    if (to < 0) {
        const int error_number = errno;
        ::close(from);
        return fail(error_number);
    }
    if (kind_ == Kind::special) {
        fcntl(to, F_SETFL, fcntl(to, F_GETFL) & ~O_NONBLOCK);
    }
    // The writes, their retries and the reason of a failure as every copy
    // has them.
    DescriptorBuffer sink;
    sink.attach(to);
    std::vector<char> block(std::size_t{1} << 16);
    int error_number = 0;
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error_number = got < 0 ? errno : 0;
            break;
        }
        if (sink.sputn(block.data(), got) != got) {
            error_number = sink.error_number();
            break;
        }
    }
    ::close(from);
    const int close_error = sink.close();
    if (error_number == 0) {
        error_number = close_error;
    }
    return error_number == 0 || fail(error_number);
}
#endif

bool StagedFile::commit(std::error_code& why)
{
    stream_.flush();
    const int close_error = buffer_.close();
    if (close_error != 0 || !stream_) {
        why = std::error_code(close_error != 0 ? close_error : failure_of(stream_), std::generic_category());
        return false;
    }
#ifndef _WIN32
    if (kind_ == Kind::rewritten || kind_ == Kind::special) {
        if (!write_through(why)) {
            return false;
        }
        discard();
        return true;
    }
#endif
    rename_temporary_file(slot_, real_, why);
    if (why) {
        return false;
    }
    slot_ = -1;
    return true;
}

StagedFile::~StagedFile()
{
    discard();
#ifdef O_PATH
    if (replaced_ >= 0) {
        ::close(replaced_);
    }
#endif
}

void drop_cached_pages([[maybe_unused]] int descriptor) noexcept
{
#ifdef POSIX_FADV_DONTNEED
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
#endif
}

void StagedFile::hold_replaced() noexcept
{
#ifdef O_PATH
    if (kind_ != Kind::replaced || replaced_ >= 0) {
        return;
    }
    replaced_ = ::open(real_.c_str(), O_PATH | O_CLOEXEC);
    struct stat held {};
    if (work_ == nullptr || replaced_ < 0 || fstat(replaced_, &held) != 0 || !S_ISREG(held.st_mode)) {
        return;
    }
    // Its pages can only be given back through a descriptor that reads
    // it, opened on the very file held, which the name may no longer be.
    std::array<char, 32> self{"/proc/self/fd/"};
    constexpr std::size_t prefix = sizeof "/proc/self/fd/" - 1;
    std::to_chars(self.data() + prefix, self.data() + self.size() - 1, replaced_);
    const int readable = ::open(self.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (readable >= 0) {
        work_->drop_pages(readable);
        ::close(readable);
    }
#endif
}

int StagedFile::take_replaced() noexcept
{
    const int replaced = replaced_;
    replaced_ = -1;
    return replaced;
}

void StagedFile::discard()
{
    buffer_.close();
    if (slot_ >= 0) {
        remove_temporary_file(slot_);
        slot_ = -1;
    }
}

} // namespace testdata::perturb
