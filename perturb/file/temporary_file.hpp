// The life of the run's one temporary file: its creation, its rename into
// place and its removal, also when a signal (SIGINT, SIGTERM, SIGHUP) or a
// console event (Ctrl+C, Ctrl+Break, closing the console) ends the process;
// the process then ends as it would have without the cleanup.
#ifndef TESTDATA_TEMPORARY_FILE_HPP
#define TESTDATA_TEMPORARY_FILE_HPP

#include <filesystem>
#include <system_error>

namespace testdata::perturb {

// Creates a new file at `path`, failing if one exists, and records it for
// removal on interruption. Returns its descriptor for writing (text mode on
// Windows), or -1 with errno set.
int create_temporary_file(const std::filesystem::path& path);

// Renames the recorded file to `to`; once renamed it is no longer removed.
void rename_temporary_file(const std::filesystem::path& to, std::error_code& ec);

// Removes the recorded file and forgets it.
void remove_temporary_file();

} // namespace testdata::perturb

#endif
