// The temporary file on POSIX systems: its creation, rename and removal,
// and its removal by a signal handler when the run is interrupted.
#ifndef _WIN32
#include "temporary_file.hpp"

#include "file_api.hpp"
#include "unremoved_files.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <signal.h>

namespace testdata::perturb {

namespace fs = std::filesystem;

namespace {

// Only async-signal-safe calls in the handler: the paths are fixed
// buffers, and each slot's state says whether its path names a file of this
// run. A slot is claimed before its path is written and freed once its file
// is gone or renamed.
enum SlotState : int { slot_free, slot_claimed, slot_pending };
struct PendingSlot {
    std::atomic<int> state{slot_free};
    // Of PATH_MAX bytes, made when the slot is first claimed and kept for
    // the life of the process, so that the handler never reads a freed
    // one; a run with one test in flight holds one.
    char* path = nullptr;
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");
PendingSlot pending_slots[temporary_file_slots];

// Every signal whose default action ends the process and that is sent to
// end one, rather than raised by a fault in the process itself.
constexpr int cleanup_signals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
#ifdef SIGPOLL
    SIGPOLL,
#endif
    SIGPROF, SIGVTALRM, SIGXCPU,
};

sigset_t cleanup_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : cleanup_signals) {
        sigaddset(&set, s);
    }
    return set;
}

// A file being created on another thread than the handler's is recorded
// only once its open returns: the handler stops new creations and waits
// for those under way before it removes the files. Sequentially consistent,
// so that a creation either sees the stop or is seen by the handler.
std::atomic<int> creations{0};
std::atomic<bool> creations_stopped{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler reads them");

void remove_pending_files() noexcept
{
    creations_stopped.store(true);
    while (creations.load() != 0) {
        // An open under way on another thread: it ends soon.
    }
    for (PendingSlot& slot : pending_slots) {
        if (slot.state.load(std::memory_order_acquire) == slot_pending) {
            unlink(slot.path);
        }
    }
}

extern "C" void on_signal(int signal_number)
{
    remove_pending_files();
    // The handler was reset to the default action on entry, and the signal
    // stays blocked until the handler returns; then it ends the process
    // with the status that shells read as that signal.
    raise(signal_number);
}

void install_handlers_once()
{
    // A file size limit then fails the write with EFBIG, which is reported
    // and cleaned up as a full disk is, where its signal would end the
    // process with the temporary file in place.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = cleanup_set();
    for (const int s : cleanup_signals) {
        struct sigaction old {};
        // A signal that was ignored at start (nohup, a background job of a
        // script) stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(s, &action, nullptr);
        }
    }
}

// Once, by whichever copying thread comes first.
void install_handlers()
{
    static const bool installed = (install_handlers_once(), true);
    (void)installed;
}

} // namespace

// A slot is marked pending only once this run has created its file, so
// that a signal never removes a file of that name that another run made;
// the signals wait while the file is created, so that no moment exists in
// which it exists unrecorded.
TemporaryFile create_temporary_file(const fs::path& path)
{
    install_handlers();
    const std::string& name = path.native();
    if (name.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return {};
    }
    int slot = 0;
    for (;; ++slot) {
        if (slot == temporary_file_slots) {
            errno = EMFILE;
            return {};
        }
        int expected = slot_free;
        if (pending_slots[slot].state.compare_exchange_strong(expected, slot_claimed, std::memory_order_acquire)) {
            break;
        }
    }
    PendingSlot& pending = pending_slots[slot];
    if (pending.path == nullptr) {
        try {
            pending.path = new char[PATH_MAX];
        } catch (...) {
            pending.state.store(slot_free, std::memory_order_release);
            throw;
        }
    }
    std::memcpy(pending.path, name.c_str(), name.size() + 1);
    const sigset_t cleanup = cleanup_set();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &cleanup, &before);
    creations.fetch_add(1);
    int descriptor = -1;
    int error_number = EINTR;
    if (!creations_stopped.load()) {
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error_number = errno;
        // The handler reads the path only once it sees the state.
        pending.state.store(descriptor >= 0 ? slot_pending : slot_free, std::memory_order_release);
    } else {
        pending.state.store(slot_free, std::memory_order_release);
    }
    creations.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error_number;
    if (descriptor < 0) {
        return {};
    }
    return {descriptor, slot, {}};
}

// The slot is freed only after the rename or removal: a signal before that
// finds no file at the path, which is harmless.
void rename_temporary_file(int slot, const fs::path& to, std::error_code& ec)
{
    PendingSlot& pending = pending_slots[slot];
    fs::rename(pending.path, to, ec);
    if (!ec) {
        pending.state.store(slot_free, std::memory_order_release);
    }
}

void remove_temporary_file(int slot)
{
    PendingSlot& pending = pending_slots[slot];
    if (pending.state.load(std::memory_order_relaxed) == slot_pending) {
        if (unlink(pending.path) != 0 && errno != ENOENT) {
            note_unremoved(pending.path, errno);
        }
        pending.state.store(slot_free, std::memory_order_release);
    }
}

void remove_temporary_file_at_exit() noexcept
{
    remove_pending_files();
}

HeldSignals::HeldSignals(bool hold) : held_(hold)
{
    if (held_) {
        const sigset_t cleanup = cleanup_set();
        pthread_sigmask(SIG_BLOCK, &cleanup, &before_);
    }
}

HeldSignals::~HeldSignals()
{
    if (held_) {
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
}

} // namespace testdata::perturb

#endif
