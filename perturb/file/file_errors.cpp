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

InputFailure classify_input_failure(const std::string& name, int error_number)
{
    std::error_code ec;
    const fs::file_status entry = fs::symlink_status(name, ec);
    if (entry.type() == fs::file_type::not_found) {
        return error_number == ENOENT || error_number == 0 ? InputFailure::missing : InputFailure::the_run;
    }
    if (ec) {
        return InputFailure::the_run; // the folder cannot be searched
    }
    switch (error_number) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOENT: // a link to nothing
    case ELOOP:
    case ENOTDIR:
    case ENXIO: // a socket, or a device with nothing behind it
    case ENODEV:
    case EOVERFLOW:
    case EFBIG:
    case ETXTBSY:
        return InputFailure::this_test;
    default:
        return InputFailure::the_run;
    }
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

std::string commit_failure(const std::string& target, const std::error_code& why)
{
    std::string text = failure_text(why);
    std::error_code ec;
    if (why == std::errc::no_such_device_or_address && fs::is_fifo(target, ec)) {
        text += " (no process reads the FIFO)";
    }
    return text;
}

} // namespace testdata::perturb
