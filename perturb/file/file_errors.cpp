// The words of perturb's file errors.
#include "file_errors.hpp"

#include "diagnostics.hpp"

#include <cerrno>
#include <filesystem>

namespace testdata::perturb {

namespace fs = std::filesystem;

int input_failure(const std::string& name, int error_number)
{
    std::error_code ec;
    return fs::is_directory(name, ec) ? EISDIR : error_number;
}

bool input_is_missing(const std::string& name, int error_number)
{
    if (error_number != ENOENT && error_number != 0) {
        return false;
    }
    std::error_code ec;
    return fs::symlink_status(name, ec).type() == fs::file_type::not_found;
}

std::string copy_failure(const std::string& folder, int error_number)
{
    // A folder that is a file gives "Not a directory" on POSIX systems and
    // "No such file or directory" on Windows: both say it the first way.
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        return error_text(ENOTDIR) + " (" + folder + " is not a folder)";
    }
    std::string why = error_text(error_number);
    if (error_number == ENOENT && !fs::exists(fs::symlink_status(folder, ec))) {
        why += " (the folder " + folder + " must exist; perturb never creates it)";
    }
    return why;
}

std::string failure_text(const std::error_code& why)
{
    return why.category() == std::generic_category() ? error_text(why.value()) : why.message();
}

} // namespace testdata::perturb
