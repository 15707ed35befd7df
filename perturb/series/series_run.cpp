// The run over a folder's series of tests: test file names, the wording of
// the faults of opening and creating files, and the run loop.
#include "series_run.hpp"

#include "copy/perturbed_copy.hpp"
#include "diagnostics.hpp"
#include "file/staged_file.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace testdata::perturb {

namespace fs = std::filesystem;

std::string test_file_name(std::int64_t n)
{
    std::ostringstream text;
    text << n;
    return (n < 10 ? "input.0" : "input.") + text.str() + ".txt";
}

namespace {

// A missing input ends the series; a name that exists but cannot be
// followed, such as a dangling symbolic link, is an error.
bool is_missing(const std::string& name, int error_number)
{
    if (error_number != ENOENT && error_number != 0) {
        return false;
    }
    std::error_code ec;
    return fs::symlink_status(name, ec).type() == fs::file_type::not_found;
}

// The reason a copy cannot be created, with the fix where it is plain.
// A _private that is a file gives "Not a directory" on POSIX systems and
// "No such file or directory" on Windows: both say it the first way.
std::string create_failure(const std::string& folder, int error_number)
{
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

// An input that is a folder: Windows refuses to open it ("Permission
// denied"), POSIX systems fail its first read ("Is a directory"); both say
// it the second way.
int open_failure(const std::string& name, int error_number)
{
    std::error_code ec;
    return fs::is_directory(name, ec) ? EISDIR : error_number;
}

} // namespace

int run(RandomSource& rng, std::ostream& report, std::ostream& errors, const KernelSet& kernels)
{
    const Diagnostics diagnostics("perturb", errors);
    const std::string folder = "_private";
    // A fault in one test's input is reported and the series goes on; a
    // fault on the output side would repeat for every test, so it ends the
    // run.
    int status = 0;
    for (std::int64_t n = 1;; ++n) {
        const std::string name = test_file_name(n);
        errno = 0;
        std::ifstream in(name);
        if (!in.is_open()) {
            const int error_number = open_failure(name, errno);
            if (is_missing(name, error_number)) {
                return status;
            }
            diagnostics.report(name, error_number);
            status = 1;
            continue;
        }

        const fs::path target = fs::path(folder) / name;
        StagedFile copy(target);
        if (!copy.create()) {
            diagnostics.report(target.string(), create_failure(folder, errno));
            return 1;
        }
        Buffering buffering;
        std::error_code ec;
        buffering.input_may_stall = !fs::is_regular_file(name, ec);
        const Result result = perturb_stream(in, copy.stream(), rng, kernels, buffering);
        in.close();
        switch (result.outcome) {
        case Outcome::ok:
            break;
        case Outcome::bad_input:
            diagnostics.report(name + ':' + std::to_string(result.line), result.message);
            status = 1;
            continue;
        case Outcome::read_error:
            diagnostics.report(name, result.error_number);
            status = 1;
            continue;
        case Outcome::write_error:
            diagnostics.report(target.string(), result.error_number);
            return 1;
        }
        std::string why;
        if (!copy.commit(why)) {
            diagnostics.report(target.string(), why);
            return 1;
        }

        errno = 0;
        report << "Test " << name << " ok!\n";
        if (!diagnostics.check_output(report)) {
            return 1;
        }
    }
}

} // namespace testdata::perturb
