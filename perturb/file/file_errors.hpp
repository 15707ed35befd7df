// The words of perturb's file errors, all in one place: what a failure to
// open a test's input, or to create or replace its copy, is reported as.
#ifndef TESTDATA_FILE_ERRORS_HPP
#define TESTDATA_FILE_ERRORS_HPP

#include <string>
#include <system_error>

namespace testdata::perturb {

// The errno to report for an input that could not be opened: a folder says
// "Is a directory" on every system (Windows refuses to open it, POSIX
// systems fail its first read).
int input_failure(const std::string& name, int error_number);

// What a failed open of an input means for the series.
enum class InputFailure {
    missing,   // nothing at the name: the series ends there, quietly
    this_test, // a fault of that one file: reported, and the series goes on
    the_run,   // a fault that every later name would share: reported, and the run ends
};

// The series goes on only past a name that exists and whose error is its
// own (a folder, no permission, a dangling or looping link); an error that
// says nothing about the file (the folder cannot be searched, too many
// open files, an I/O error) would repeat for every number after it.
InputFailure classify_input_failure(const std::string& name, int error_number);

// Why a copy in `folder` cannot be created, with the fix where it is
// plain.
std::string copy_failure(const std::string& folder, int error_number);

// Why a copy could not be written out or renamed into place.
std::string failure_text(const std::error_code& why);

// The same for the copy `target`, with the cause where it is plain.
std::string commit_failure(const std::string& target, const std::error_code& why);

} // namespace testdata::perturb

#endif
