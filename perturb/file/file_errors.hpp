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

// Whether such an input is missing, which ends the series: a name that
// exists but cannot be followed, such as a dangling symbolic link, is an
// error instead.
bool input_is_missing(const std::string& name, int error_number);

// Why a copy in `folder` cannot be created, with the fix where it is
// plain.
std::string copy_failure(const std::string& folder, int error_number);

// Why a copy could not be written out or renamed into place.
std::string failure_text(const std::error_code& why);

} // namespace testdata::perturb

#endif
