// The run over a folder's series of tests: test file names, the window of
// tests in flight, and the run loop.
#include "series_run.hpp"

#include "copy/parted_copy.hpp"
#include "copy/perturbed_copy.hpp"
#include "descriptor_buffer.hpp"
#include "diagnostics.hpp"
#include "draw_order.hpp"
#include "file/file_errors.hpp"
#include "file/input_file.hpp"
#include "file/temporary_file.hpp"
#include "file/unremoved_files.hpp"
#include "series_stage.hpp"
#include "test_in_flight.hpp"
#include "work_pool.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <sstream>

namespace testdata::perturb {

namespace {

// The memory the series' copies may hold at once, whatever the count of
// processors: the tests in flight, and the parts of the one test read in
// parts, which take parts_memory_budget of it.
constexpr std::size_t series_memory_budget = std::size_t{64} << 20;
constexpr std::size_t parts_memory_budget = std::size_t{24} << 20;
constexpr std::size_t tests_memory_budget = series_memory_budget - parts_memory_budget;

class SeriesRun {
public:
    SeriesRun(RandomSource& rng, std::ostream& report, std::ostream& errors, const KernelSet& kernels,
              SeriesSharing sharing)
        : rng_(rng), report_(report), diagnostics_("perturb", errors), kernels_(kernels), sharing_(sharing), draws_(rng)
    {
    }
    SeriesRun(const SeriesRun&) = delete;
    SeriesRun& operator=(const SeriesRun&) = delete;

    // The pool's threads leave the tests before they go, their temporary
    // files with them.
    ~SeriesRun()
    {
        if (stage_) {
            stage_->close();
        }
    }

    int run();

private:
    // Opens test n into `input`, finishing the tests in flight first where
    // its open may wait or the system has no descriptor to spare; false
    // where one of them ended the run.
    bool open(const std::string& name, InputFile& input);
    bool wants_team(const InputFile& input, std::int64_t n);
    [[nodiscard]] bool tests_in_flight() const noexcept { return stage_ && !stage_->empty(); }
    // Reports the oldest test in flight, which the pool stages; false
    // where it ends the run. A failure that would end the run may have
    // come from what the tests beside it held (descriptors, memory, disk
    // space, the file size that a test's parts reach first): the test is
    // then made again alone, with the run from it on one thread
    // (redo_from_), so that the run ends where, and as, one thread ends it.
    bool finish_oldest();
    bool finish_all();
    // Whether the run goes on after a test that finished so; an input at
    // fault fails the run.
    bool went_on(Finished finished) noexcept
    {
        if (finished == Finished::input_fault) {
            status_ = 1;
        }
        return finished == Finished::copied || finished == Finished::input_fault;
    }
    // Drops the stage and every test still in flight, their temporary
    // files and the descriptors they held with them; the run goes on on
    // one thread.
    void leave_team() noexcept;
    // From test n on, on one thread, once every test before it is reported.
    void redo_alone_from(std::int64_t n, const DrawOrder& draws) noexcept;

    RandomSource& rng_;
    std::ostream& report_;
    const Diagnostics diagnostics_;
    const KernelSet& kernels_;
    const SeriesSharing sharing_;
    const std::string folder_ = "_private";
    DrawOrder draws_;
    int status_ = 0;
    // The tests in flight, where the pool stages them.
    std::shared_ptr<SeriesStage> stage_;
    bool team_tried_ = false;
    unsigned team_threads_ = 1; // the most the team may grow to
    PartPlan parts_;
    // The test that the run goes on from, on one thread, once a failure
    // beside other tests had it made again alone.
    std::optional<std::int64_t> redo_from_;
};

bool SeriesRun::open(const std::string& name, InputFile& input)
{
    // Every test before one whose open may wait (a FIFO with no writer) is
    // committed and reported first, as on one thread.
    if (tests_in_flight() && open_may_wait(name)) {
        if (!finish_all()) {
            return false;
        }
        if (redo_from_) {
            return true; // not opened: an earlier test is made again first
        }
    }
    input = open_input(name);
    if (input.descriptor < 0 && (errno == EMFILE || errno == ENFILE) && stage_) {
        // The tests in flight, and the pool's descriptors, take what one
        // thread would have had.
        if (!finish_all()) {
            return false;
        }
        leave_team();
        if (!redo_from_) {
            input = open_input(name);
        }
    }
    return true;
}

bool SeriesRun::wants_team(const InputFile& input, std::int64_t n)
{
    if (stage_ && input.regular && input.size >= sharing_.team_from_bytes) {
        stage_->grow(team_threads_);
    }
    if (stage_ || team_tried_ || !input.regular ||
        (input.size < sharing_.team_from_bytes && n < sharing_.team_from_test)) {
        return stage_ != nullptr;
    }
    team_tried_ = true;
    // A thread for each test in flight at most, the reporting thread's
    // among them.
    const unsigned threads = team_size(temporary_file_slots, sharing_.processors);
    if (threads < 2) {
        return false;
    }
    team_threads_ = threads;
    const unsigned start_threads =
        input.size < sharing_.team_from_bytes ? std::min(threads, std::max(sharing_.small_tests_threads, 2U)) : threads;
    stage_ = SeriesStage::start(
        start_threads, std::min(std::size_t{2} * start_threads, static_cast<std::size_t>(temporary_file_slots)));
    if (stage_) {
        parts_.from_bytes = sharing_.parts_from_bytes;
        parts_.part_bytes = sharing_.part_bytes;
        parts_.window = std::max<std::size_t>(1, std::min(std::size_t{2} * (std::min(threads - 1, parts_helpers) + 1),
                                                          parts_memory_budget / part_share_bytes(sharing_.part_bytes)));
    }
    return stage_ != nullptr;
}

bool SeriesRun::finish_oldest()
{
    InFlight& oldest = stage_->wait_for_oldest();
    const Finished finished = oldest.test->finish(report_, diagnostics_, Staged::beside_others);
    if (finished == Finished::failed_beside_others) {
        redo_alone_from(oldest.n, oldest.before);
        return true;
    }
    const bool goes_on = went_on(finished);
    rng_ = goes_on ? oldest.after : oldest.before.first_draw();
    stage_->close_later(oldest.test->take_replaced());
    stage_->pop_oldest();
    return goes_on;
}

bool SeriesRun::finish_all()
{
    while (tests_in_flight()) {
        if (!finish_oldest()) {
            return false;
        }
    }
    return true;
}

void SeriesRun::leave_team() noexcept
{
    if (stage_) {
        stage_->close();
        stage_.reset();
    }
    team_tried_ = true;
    give_back_part_window();
}

void SeriesRun::redo_alone_from(std::int64_t n, const DrawOrder& draws) noexcept
{
    if (!redo_from_ || n < *redo_from_) {
        redo_from_ = n;
        draws_ = draws;
        rng_ = draws.first_draw();
    }
    leave_team();
}

int SeriesRun::run()
{
    for (std::int64_t n = 1;; ++n) {
        if (redo_from_) {
            n = *redo_from_;
            redo_from_.reset();
        }
        const std::string name = test_file_name(n);
        InputFile input;
        if (!open(name, input)) {
            return 1;
        }
        if (redo_from_) {
            if (input.descriptor >= 0) {
                close_descriptor(input.descriptor);
            }
            continue;
        }
        if (input.descriptor < 0) {
            const int error_number = input_failure(name, errno);
            const InputFailure failure = classify_input_failure(name, error_number);
            // What came before is reported first.
            if (!finish_all()) {
                return 1;
            }
            if (redo_from_) {
                continue;
            }
            if (failure == InputFailure::missing) {
                return status_;
            }
            diagnostics_.report(name, error_number);
            if (failure == InputFailure::the_run) {
                return 1;
            }
            status_ = 1;
            continue;
        }
        if (!input.regular || !wants_team(input, n)) {
            // A pipe or a device is read when its turn comes, as the only
            // test in flight: its reads may wait for a writer. It reads as
            // one thread reads: the copy's file first, then the count.
            if (!finish_all()) {
                return 1;
            }
            if (redo_from_) {
                close_descriptor(input.descriptor);
                continue;
            }
            TestInFlight test(folder_, name, input, kernels_, CopySettings{});
            const RandomSource first_draw = draws_.first_draw();
            test.stage(first_draw);
            draws_.pass_test(test.count());
            if (!went_on(test.finish(report_, diagnostics_, Staged::alone))) {
                rng_ = first_draw;
                return 1;
            }
            rng_ = draws_.first_draw();
            continue;
        }
        const DrawOrder before = draws_;
        try {
            InFlight& posted = stage_->next();
            posted = InFlight{
                n, std::make_unique<TestInFlight>(folder_, name, input, kernels_, CopySettings{}, parts_), before, {}};
            // The next test's draws start where the count puts them.
            draws_.pass_test(posted.test->read_count());
            posted.after = draws_.first_draw();
            posted.memory = posted.test->plan().memory;
            stage_->post();
        } catch (const std::bad_alloc&) {
            // Memory that the tests in flight hold: those before this one
            // are reported, and the run goes on from it on one thread.
            draws_ = before;
            stage_->next() = InFlight{}; // never posted
            if (!finish_all()) {
                return 1;
            }
            redo_alone_from(n, before);
            continue;
        }
        while (stage_ && (stage_->full() || stage_->memory() > tests_memory_budget)) {
            if (!finish_oldest()) {
                return 1;
            }
            if (redo_from_) {
                break;
            }
        }
    }
}

} // namespace

std::string test_file_name(std::int64_t n)
{
    std::ostringstream text;
    text << n;
    return (n < 10 ? "input.0" : "input.") + text.str() + ".txt";
}

int run(RandomSource& rng, std::ostream& report, std::ostream& errors, const KernelSet& kernels, SeriesSharing sharing)
{
    int status = 0;
    {
        // Gone before the files it could not remove are named.
        SeriesRun series(rng, report, errors, kernels, sharing);
        status = series.run();
    }
    for (const UnremovedFile& file : take_unremoved_files()) {
        Diagnostics("perturb", errors).report("cannot remove " + file.path, file.error_number);
        status = 1;
    }
    return status;
}

} // namespace testdata::perturb
