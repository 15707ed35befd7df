// The life of the run's temporary files, one for each copy in flight: their
// names, their creation, their rename into place and their removal, also
// when a signal sent to end the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM and the others whose default
// ends it) or a console event (Ctrl+C, Ctrl+Break, closing the console,
// logging off, shutting down) ends it; the process then ends as it would
// have without the cleanup. A file size limit fails a write (EFBIG) rather
// than end the process.
#ifndef TESTDATA_TEMPORARY_FILE_HPP
#define TESTDATA_TEMPORARY_FILE_HPP

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <signal.h>
#endif

namespace testdata::perturb {

// How many temporary files may be in flight at once.
constexpr int temporary_file_slots = 64;

// A file created by create_temporary_file(): its descriptor for writing
// (text mode on Windows) and its place in the record; -1 for both where it
// could not be created, with errno set.
struct TemporaryFile {
    int descriptor = -1;
    int slot = -1;
    std::filesystem::path path; // as create_temporary_beside() named it
};

// Creates the temporary file of a copy of `file`, in the same folder:
// ".name.<tag>.tmp", with as much of the name as the folder's limit on
// names leaves room for, and named anew while the name is taken. Any
// thread may create, rename and remove files, each its own.
TemporaryFile create_temporary_beside(const std::filesystem::path& file);

// Creates a new file at `path`, failing if one exists, and records it for
// removal on interruption; EMFILE where every slot is taken. Each system's
// own, which create_temporary_beside() names the file for.
TemporaryFile create_temporary_file(const std::filesystem::path& path);

// Renames the file of `slot` to `to`; once renamed it is no longer removed.
void rename_temporary_file(int slot, const std::filesystem::path& to, std::error_code& ec);

// Removes the file of `slot` and forgets it; where it cannot be removed
// (its folder was made read-only), it is kept for take_unremoved_files().
void remove_temporary_file(int slot);

// Removes every recorded file where the process ends without unwinding;
// takes no lock and allocates nothing.
void remove_temporary_file_at_exit() noexcept;

// While it lives (and `hold` is true), the signals that remove the file
// wait, so that what is being written is not left half done; on Windows it
// holds nothing.
class HeldSignals {
public:
    explicit HeldSignals(bool hold);
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals();

#ifndef _WIN32
private:
    bool held_ = false;
    sigset_t before_{}; // the mask it restores
#endif
};

} // namespace testdata::perturb

#endif
