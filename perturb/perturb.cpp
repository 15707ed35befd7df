// The run over a folder's series of tests: test file names, the rows of one
// test, its messages, and the run loop.
#include "perturb.hpp"

#include "block_writer.hpp"
#include "diagnostics.hpp"
#include "input_faults.hpp"
#include "number_reader.hpp"
#include "padded_text.hpp"
#include "staged_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

// The perturbed values, always 1 to 1000, each with a blank in front, so
// that one copy from the blank, or from the first digit for the first value
// of a row, writes any of them.
constexpr auto value_texts = padded_decimals<1001, 1>(0, " ", "");

Result write_failure(const BlockWriter& writer)
{
    Result result;
    result.outcome = Outcome::write_error;
    result.error_number = writer.error_number();
    return result;
}

// Values are read a batch at a time, then perturbed and written: the
// reading loop and the writing loop each keep their state in registers.
constexpr std::size_t batch = 256;

// The most text a value takes: a blank and four digits.
constexpr std::size_t most_text = 5;

Result perturb_rows(NumberReader& reader, BlockWriter& writer, std::int32_t d, RandomSource& rng,
                    ValueBatch perturb_values)
{
    // A local copy of the random state: stores through the output's char
    // pointer could alias the caller's, which would then go to memory and
    // back for every value.
    RandomSource draws = rng;
    const auto done = [&](Result result) {
        rng = draws;
        return result;
    };
    std::array<std::int32_t, batch> values{};
    std::array<std::uint16_t, batch> results{};
    for (int row = 1; row <= 2; ++row) {
        char* cursor = writer.reserve(padded_copy_size);
        for (std::int32_t i = 0; i < d;) {
            if (cursor == nullptr) {
                return done(write_failure(writer));
            }
            // Values that surely fit before the end of the block, whose last
            // copy writes padded_copy_size bytes.
            const auto room = static_cast<std::size_t>(writer.limit() - cursor);
            const std::size_t fit = room > padded_copy_size ? (room - padded_copy_size) / most_text : 0;
            if (fit == 0) {
                writer.commit(cursor);
                writer.flush();
                cursor = writer.reserve(padded_copy_size);
                continue;
            }
            const auto want = std::min({batch, fit, static_cast<std::size_t>(d - i)});
            std::size_t got = reader.next_many(values.data(), want);
            if (got == 0) {
                // The general path: a token near the block's end, a long
                // number, or the fault to report.
                if (!reader.next(values[0])) {
                    writer.commit(cursor);
                    return done(bad_value(reader, row, i, d));
                }
                got = 1;
            }
            perturb_values(values.data(), results.data(), got, draws);
            std::size_t k = 0;
            if (i == 0) {
                // The first value of a row goes without its blank.
                const auto& text = value_texts[results[0]];
                std::memcpy(cursor, text.text.data() + 1, padded_copy_size);
                cursor += text.length - 1;
                k = 1;
            }
            for (; k < got; ++k) {
                const auto& text = value_texts[results[k]];
                std::memcpy(cursor, text.text.data(), padded_copy_size);
                cursor += text.length;
            }
            i += static_cast<std::int32_t>(got);
        }
        if (cursor == nullptr) {
            return done(write_failure(writer));
        }
        writer.commit(cursor);
        writer.put('\n');
    }
    return done({});
}

} // namespace

Result perturb_stream(std::istream& in, std::ostream& out, RandomSource& rng, BlockSizes blocks,
                      const KernelSet& kernels)
{
    NumberReader reader(in, blocks.read, kernels.tokenize);
    BlockWriter writer(out, blocks.write);

    std::int32_t d = 0;
    if (!reader.next(d)) {
        return bad_count(reader);
    }
    writer.put(std::int64_t{d});
    writer.put('\n');

    Result rows = perturb_rows(reader, writer, d, rng, kernels.perturb_values);
    if (rows.outcome != Outcome::ok) {
        return rows;
    }
    if (!writer.finish()) {
        return write_failure(writer);
    }
    return {};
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
        const Result result = perturb_stream(in, copy.stream(), rng, {}, kernels);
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
