// Staging of a copy in a temporary file, its atomic rename into place, and
// the removal of the temporary file when a signal or console event ends the
// run.
#include "staged_file.hpp"

#include "diagnostics.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <mutex>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#endif

namespace testdata::perturb {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Writing to a descriptor

#ifdef _WIN32
namespace {
int write_some(int descriptor, const char* s, std::size_t n)
{
    // Text mode: the runtime turns each line feed into CR LF.
    return _write(descriptor, s, static_cast<unsigned>(n < INT_MAX / 2 ? n : INT_MAX / 2));
}
int close_descriptor(int descriptor)
{
    return _close(descriptor);
}
} // namespace
#else
namespace {
long write_some(int descriptor, const char* s, std::size_t n)
{
    return ::write(descriptor, s, n < SSIZE_MAX ? n : SSIZE_MAX);
}
int close_descriptor(int descriptor)
{
    return ::close(descriptor);
}
} // namespace
#endif

int DescriptorBuffer::close() noexcept
{
    if (descriptor_ < 0) {
        return 0;
    }
    errno = 0;
    const int status = close_descriptor(descriptor_);
    descriptor_ = -1;
    return status == 0 ? 0 : (errno != 0 ? errno : EIO);
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n)
{
    std::streamsize done = 0;
    while (done < n) {
        const auto wrote = write_some(descriptor_, s + done, static_cast<std::size_t>(n - done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = EIO;
            }
            break;
        }
        done += wrote;
    }
    return done;
}

// ---------------------------------------------------------------------------
// Removal of the temporary file on interruption. One temporary file exists
// at a time; its path is kept where the handler can reach it.

namespace {

#ifdef _WIN32

// The console handler runs on a thread of its own, so it and the main
// thread take turns under a lock. The temporary file is opened with delete
// sharing, so that the handler can remove it while it is open; Windows
// then ends the process, as it would without the handler.
std::mutex pending_lock;
std::wstring pending_path;
bool interrupted = false;

BOOL WINAPI on_console_event(DWORD /*event*/)
{
    const std::lock_guard<std::mutex> hold(pending_lock);
    if (!pending_path.empty()) {
        DeleteFileW(pending_path.c_str());
        pending_path.clear();
    }
    interrupted = true;
    return FALSE;
}

// The main thread's turn; once interrupted it waits for the end that
// Windows is bringing, rather than go on with a file just removed.
std::unique_lock<std::mutex> main_turn()
{
    std::unique_lock<std::mutex> hold(pending_lock);
    while (interrupted) {
        hold.unlock();
        Sleep(INFINITE);
    }
    return hold;
}

void install_handler()
{
    static const bool installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    (void)installed;
}

int errno_of_last_error()
{
    switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// The descriptor of a new file at `path`, or -1 with errno set.
int create_exclusive(const fs::path& path)
{
    install_handler();
    const auto hold = main_turn();
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of_last_error();
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(path.c_str());
        errno = EMFILE;
        return -1;
    }
    pending_path = path.native();
    return descriptor;
}

void rename_into_place(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    const auto hold = main_turn();
    fs::rename(from, to, ec);
    if (!ec) {
        pending_path.clear();
    }
}

void forget_pending()
{
    const auto hold = main_turn();
    pending_path.clear();
}

bool writable(const fs::path& path)
{
    // The read-only attribute, as opening the file for writing sees it.
    return _waccess(path.c_str(), 2) == 0;
}

#else

// Only async-signal-safe calls in the handler: the path is a fixed buffer,
// and the flag says whether it names a file of this run.
char pending_path[PATH_MAX];
volatile sig_atomic_t pending = 0;
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int signal_number)
{
    if (pending != 0) {
        unlink(pending_path);
    }
    // The handler was reset to the default action on entry, and the signal
    // stays blocked until the handler returns; then it ends the process
    // with the status that shells read as that signal.
    raise(signal_number);
}

void install_handlers()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int s : cleanup_signals) {
        sigaddset(&action.sa_mask, s);
    }
    for (const int s : cleanup_signals) {
        struct sigaction old {};
        // A signal that was ignored at start (nohup, a background job of a
        // script) stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(s, &action, nullptr);
        }
    }
}

// The descriptor of a new file at `path`, or -1 with errno set. The path is
// recorded before the file is created, so that no moment exists in which
// the file exists unrecorded; a signal before the creation finds nothing
// to remove. (Blocking the signals around the creation instead cost two
// system calls a test, a twentieth of a run over 2,000 small tests.)
int create_exclusive(const fs::path& path)
{
    install_handlers();
    const std::string& name = path.native();
    if (name.size() >= sizeof pending_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(pending_path, name.c_str(), name.size() + 1);
    pending = 1;
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Most likely EEXIST: the file at that name is not this run's.
        pending = 0;
    }
    return descriptor;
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

// Called once the file is renamed or removed: a signal before this finds
// no file at the path, which is harmless.
void forget_pending()
{
    pending = 0;
}

void rename_into_place(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    fs::rename(from, to, ec);
    if (!ec) {
        forget_pending();
    }
}

bool writable(const fs::path& path)
{
    return access(path.c_str(), W_OK) == 0;
}

#endif

int errno_of(const std::error_code& ec)
{
    return ec.category() == std::generic_category() ? ec.value() : EIO;
}

} // namespace

// ---------------------------------------------------------------------------
// The staged file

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
        const fs::path candidate = real_.parent_path() / name.str();
        errno = 0;
        const int descriptor = create_exclusive(candidate);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        buffer_.attach(descriptor);
        temp_ = candidate;
#ifndef _WIN32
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

bool StagedFile::commit(std::string& why)
{
    stream_.flush();
    const int close_error = buffer_.close();
    if (close_error != 0 || !stream_) {
        why = error_text(close_error);
        return false;
    }
    std::error_code ec;
    rename_into_place(temp_, real_, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    temp_.clear();
    return true;
}

void StagedFile::discard()
{
    buffer_.close();
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
        forget_pending();
    }
}

} // namespace testdata::perturb
