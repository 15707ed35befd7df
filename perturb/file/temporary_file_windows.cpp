// The temporary file on Windows: its creation, rename and removal, and its
// removal by a console control handler when the run is interrupted.
#ifdef _WIN32
#include "temporary_file.hpp"

#include "file_api.hpp"
#include "unremoved_files.hpp"
#include "windows_api.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>

namespace testdata::perturb {

namespace fs = std::filesystem;

namespace {

// The console handler runs on a thread of its own, so it and the main
// thread take turns under a lock. The file is opened with delete sharing,
// so that the handler can remove it while it is open. The handler then ends
// the process as Windows' own handler would, with STATUS_CONTROL_C_EXIT, so
// that a script sees the run fail: left to the default handler, Wine ends
// it with status 0.
std::mutex pending_lock;
std::array<std::wstring, temporary_file_slots> pending_paths;
bool interrupted = false;

BOOL WINAPI on_console_event(DWORD /*event*/)
{
    {
        const std::lock_guard<std::mutex> hold(pending_lock);
        for (std::wstring& path : pending_paths) {
            if (!path.empty()) {
                DeleteFileW(path.c_str());
                path.clear();
            }
        }
        interrupted = true;
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// A copying thread's turn. Once interrupted it waits for the end that the
// handler is bringing, rather than go on with a file just removed.
std::unique_lock<std::mutex> copying_turn()
{
    std::unique_lock<std::mutex> hold(pending_lock);
    if (interrupted) {
        hold.unlock();
        for (;;) {
            Sleep(INFINITE);
        }
    }
    return hold;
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

} // namespace

TemporaryFile create_temporary_file(const fs::path& path)
{
    static const bool installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    (void)installed;
    const auto hold = copying_turn();
    const auto free_slot = std::find_if(pending_paths.begin(), pending_paths.end(),
                                        [](const std::wstring& pending) { return pending.empty(); });
    if (free_slot == pending_paths.end()) {
        errno = EMFILE;
        return {};
    }
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of_last_error();
        return {};
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_TEXT);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(path.c_str());
        errno = EMFILE;
        return {};
    }
    *free_slot = path.native();
    return {descriptor, static_cast<int>(free_slot - pending_paths.begin()), {}};
}

void rename_temporary_file(int slot, const fs::path& to, std::error_code& ec)
{
    const auto hold = copying_turn();
    std::wstring& pending = pending_paths[static_cast<std::size_t>(slot)];
    fs::rename(pending, to, ec);
    if (!ec) {
        pending.clear();
    }
}

void remove_temporary_file(int slot)
{
    const auto hold = copying_turn();
    std::wstring& pending = pending_paths[static_cast<std::size_t>(slot)];
    if (!pending.empty()) {
        if (DeleteFileW(pending.c_str()) == 0 && GetLastError() != ERROR_FILE_NOT_FOUND) {
            const int error_number = errno_of_last_error();
            note_unremoved(fs::path(pending).string(), error_number);
        }
        pending.clear();
    }
}

void remove_temporary_file_at_exit() noexcept
{
    // A copying thread may hold the lock where it ran out of memory, and
    // the process is about to end: a race with the console handler only
    // removes a file twice.
    for (const std::wstring& pending : pending_paths) {
        if (!pending.empty()) {
            DeleteFileW(pending.c_str());
        }
    }
}

HeldSignals::HeldSignals(bool /*hold*/) {}

HeldSignals::~HeldSignals() = default;

} // namespace testdata::perturb

#endif
