// One test of the series from its opening to its report: its count, read
// where the series opens it; its copy, staged on any thread; and its
// commit and report, in test order.
#ifndef TESTDATA_TEST_IN_FLIGHT_HPP
#define TESTDATA_TEST_IN_FLIGHT_HPP

#include "copy/perturbed_copy.hpp"
#include "descriptor_buffer.hpp"
#include "file/input_file.hpp"
#include "file/staged_file.hpp"
#include "random_source.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>

namespace testdata {
class Diagnostics;
}

namespace testdata::perturb {

struct KernelSet;

// Whether a test was staged as the only one in flight, or beside others.
enum class Staged { alone, beside_others };

// What came of a test: copied; its input at fault, which the run reports
// and fails for, but goes on; the run ends; or the test failed beside
// others in a way that would end the run.
enum class Finished { copied, input_fault, ends_run, failed_beside_others };

class TestInFlight {
public:
    // `input` is open; the test owns its descriptor from here on.
    // With `parts`, a large test may be read in parts, on the helpers
    // that stage() is given.
    TestInFlight(const std::string& folder, std::string name, InputFile input, const KernelSet& kernels,
                 CopySettings settings, std::optional<PartPlan> parts = std::nullopt);
    TestInFlight(const TestInFlight&) = delete;
    TestInFlight& operator=(const TestInFlight&) = delete;
    // Removes the staged copy unless it was committed.
    ~TestInFlight() = default;

    // The count at the head of the input, or nothing where it cannot be
    // read; the copy is planned then.
    std::optional<std::int32_t> read_count();

    // The count, where it was read.
    [[nodiscard]] std::optional<std::int32_t> count() const noexcept { return copy_.count(); }

    // The copy's plan, once the count is read.
    [[nodiscard]] const CopyPlan& plan() const noexcept { return copy_.plan(); }

    // Creates the copy's temporary file and writes the copy into it, with
    // `rng` at the test's first draw; closes the input. With `work`, the
    // file that the copy replaces is held, and the calls on the files'
    // pages go to it (staged_file.hpp); with `helpers`, a large test is
    // read in parts (parted_copy.hpp) that they take part in, where the
    // system reads a file at any place. Throws nothing: what it throws
    // comes back from finish().
    void stage(RandomSource rng, FileWork* work = nullptr, PartHelpers* helpers = nullptr) noexcept;

    // Once staged, on the thread that reports: puts the copy in place and
    // reports the test, or reports its failure.
    // Rethrows what staging threw. A test staged beside others neither
    // reports nor throws a failure that would end the run: it may have come
    // from what the others held, and the test is to be made again alone.
    Finished finish(std::ostream& report, const Diagnostics& diagnostics, Staged staged);

    // The replaced file, where staging held it; the caller's to close.
    int take_replaced() noexcept { return staged_.take_replaced(); }

private:
    // The input read at any place, for its parts, through a descriptor of
    // its own once the copy is planned in parts.
    class InputParts final : public PartSource {
    public:
        explicit InputParts(const InputFile& input) noexcept : descriptor_(input.descriptor), size_(input.size) {}
        InputParts(const InputParts&) = delete;
        InputParts& operator=(const InputParts&) = delete;
        ~InputParts();
        // Duplicates the input's descriptor, which the input's buffer
        // closes after the copy; where none is to be had, the parts read
        // through the input's own, which lives as long as they read.
        void own_descriptor() noexcept;
        // Once the copy is made.
        void close() noexcept;
        long long read_at(std::uint64_t offset, char* into, std::size_t n) noexcept override;
        [[nodiscard]] std::uint64_t size() const noexcept override { return size_; }

    private:
        int descriptor_;
        bool owned_ = false;
        std::uint64_t size_;
    };

    // The staged copy, emptied for reading in order.
    class CopyRewind final : public OutputRewind {
    public:
        explicit CopyRewind(StagedFile& staged) noexcept : staged_(staged) {}
        bool rewind() noexcept override { return staged_.rewind(); }

    private:
        StagedFile& staged_;
    };

    std::string folder_;
    std::string name_;
    InputParts parts_;
    DescriptorReadBuffer input_buffer_;
    std::istream in_;
    TestCopy copy_;
    std::filesystem::path target_;
    StagedFile staged_;
    CopyRewind rewind_{staged_};
    bool create_failed_ = false; // the temporary file could not be made,
    int create_error_ = 0;       // for this errno
    Result result_;
    std::exception_ptr thrown_;
};

} // namespace testdata::perturb

#endif
