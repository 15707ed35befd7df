// The run over a folder's series of tests: test file names, and the run
// loop.
#include "series_run.hpp"

#include "copy/perturbed_copy.hpp"
#include "descriptor_buffer.hpp"
#include "diagnostics.hpp"
#include "file/file_errors.hpp"
#include "file/input_file.hpp"
#include "file/staged_file.hpp"

#include <filesystem>
#include <istream>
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
        const InputFile input = open_input(name);
        if (input.descriptor < 0) {
            const int error_number = input_failure(name, errno);
            const InputFailure failure = classify_input_failure(name, error_number);
            if (failure == InputFailure::missing) {
                return status;
            }
            diagnostics.report(name, error_number);
            if (failure == InputFailure::the_run) {
                return 1;
            }
            status = 1;
            continue;
        }

        DescriptorReadBuffer input_buffer(input.descriptor);
        std::istream in(&input_buffer);

        const fs::path target = fs::path(folder) / name;
        StagedFile copy(target);
        if (!copy.create()) {
            diagnostics.report(target.string(), copy_failure(folder, errno));
            return 1;
        }
        Buffering buffering;
        buffering.input_may_stall = !input.regular;
        const Result result = perturb_stream(in, copy.stream(), rng, kernels, buffering);
        input_buffer.close();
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
        std::error_code why;
        if (!copy.commit(why)) {
            diagnostics.report(target.string(), commit_failure(target.string(), why));
            return 1;
        }

        // One write a line.
        report << ("Test " + name + " ok!\n");
        if (!diagnostics.check_output(report)) {
            return 1;
        }
    }
}

} // namespace testdata::perturb
