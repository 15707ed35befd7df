// A test's steps from its count to its report.
#include "test_in_flight.hpp"

#include "diagnostics.hpp"
#include "file/file_errors.hpp"
#include "file_api.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

namespace testdata::perturb {

namespace {

// An input such as a pipe may wait for its writer without end: it is never
// read ahead.
CopySettings for_input(CopySettings settings, const InputFile& input)
{
    settings.input_may_stall = !input.regular;
    return settings;
}

} // namespace

TestInFlight::TestInFlight(const std::string& folder, std::string name, InputFile input, const KernelSet& kernels,
                           CopySettings settings, std::optional<PartPlan> parts)
    : folder_(folder), name_(std::move(name)), parts_(input), input_buffer_(input.descriptor), in_(&input_buffer_),
      copy_(in_, kernels, for_input(settings, input)), target_(std::filesystem::path(folder) / name_), staged_(target_)
{
#ifdef _WIN32
    // Windows reads text files with their CR LF made line feeds, which no
    // read at a place can follow.
    (void)parts;
#else
    if (parts) {
        copy_.allow_parts(parts_, *parts, rewind_);
    }
#endif
}

std::optional<std::int32_t> TestInFlight::read_count()
{
    const std::optional<std::int32_t> count = copy_.read_count();
    if (copy_.plan().in_parts) {
        parts_.own_descriptor();
    }
    return count;
}

void TestInFlight::InputParts::own_descriptor() noexcept
{
    if (!owned_) {
        const int duplicate = duplicate_descriptor(descriptor_);
        if (duplicate >= 0) {
            descriptor_ = duplicate;
            owned_ = true;
        }
    }
}

void TestInFlight::InputParts::close() noexcept
{
    if (owned_) {
        close_descriptor(descriptor_);
        owned_ = false;
    }
    descriptor_ = -1;
}

TestInFlight::InputParts::~InputParts()
{
    close();
}

long long TestInFlight::InputParts::read_at(std::uint64_t offset, char* into, std::size_t n) noexcept
{
#ifdef _WIN32
    (void)offset;
    (void)into;
    (void)n;
    errno = ENOSYS;
    return -1;
#else
    for (;;) {
        const ssize_t got = ::pread(descriptor_, into, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
#endif
}

void TestInFlight::stage(RandomSource rng, FileWork* work, PartHelpers* helpers) noexcept
{
    copy_.lend_helpers(helpers);
    try {
        staged_.share_work(work);
        if (!staged_.create()) {
            create_failed_ = true;
            create_error_ = errno;
        } else {
            if (work != nullptr) {
                staged_.hold_replaced();
            }
            result_ = copy_.write(staged_.stream(), rng);
            if (result_.outcome == Outcome::ok) {
                staged_.written();
            }
        }
    } catch (...) {
        thrown_ = std::current_exception();
    }
    parts_.close();
    input_buffer_.close();
}

Finished TestInFlight::finish(std::ostream& report, const Diagnostics& diagnostics, Staged staged)
{
    // A failure that ends the run is reported, or left unsaid where the
    // test was staged beside others.
    const auto ending = [staged](const auto& say) {
        if (staged == Staged::beside_others) {
            return Finished::failed_beside_others;
        }
        say();
        return Finished::ends_run;
    };
    if (thrown_) {
        return ending([this] { std::rethrow_exception(thrown_); });
    }
    // A fault in the test's input is reported and the series goes on; a
    // fault on the output side would repeat for every test, so it ends the
    // run.
    if (create_failed_) {
        return ending([&] { diagnostics.report(target_.string(), copy_failure(folder_, create_error_)); });
    }
    switch (result_.outcome) {
    case Outcome::ok:
        break;
    case Outcome::bad_input:
        diagnostics.report(name_ + ':' + std::to_string(result_.line), result_.message);
        return Finished::input_fault;
    case Outcome::read_error:
        diagnostics.report(name_, result_.error_number);
        return Finished::input_fault;
    case Outcome::write_error:
        return ending([&] { diagnostics.report(target_.string(), result_.error_number); });
    }
    std::error_code why;
    if (!staged_.commit(why)) {
        return ending([&] { diagnostics.report(target_.string(), commit_failure(target_.string(), why)); });
    }
    // One write a line.
    report << ("Test " + name_ + " ok!\n");
    return diagnostics.check_output(report) ? Finished::copied : Finished::ends_run;
}

} // namespace testdata::perturb
