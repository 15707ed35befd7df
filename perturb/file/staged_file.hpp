// Atomic replacement of a file: the new text is written to a temporary file
// beside the target and renamed over it only once it is complete, with the
// target treated as opening it for writing would treat it.
#ifndef TESTDATA_STAGED_FILE_HPP
#define TESTDATA_STAGED_FILE_HPP

#include "descriptor_buffer.hpp"

#include <filesystem>
#include <ostream>
#include <system_error>
#include <utility>

namespace testdata::perturb {

// The target changes only in commit(): a failed or interrupted copy never
// leaves a truncated file in place of a good one, and an interrupted run
// leaves no temporary file.
class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target) : target_(std::move(target)) {}
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Removes the temporary file unless it was committed.
    ~StagedFile() { discard(); }

    // Refuses, as opening the target for writing would, a target that is a
    // folder or that the user may not write; then creates the temporary
    // file beside the file that the target names, through symbolic links,
    // with the permissions of the file it replaces. False with errno set.
    bool create();

    std::ostream& stream() { return stream_; }

    // Closes the file and renames it over the target; false with the
    // reason (file_errors.hpp words it).
    bool commit(std::error_code& why);

    void discard();

private:
    bool check_target();
    bool create_temporary();

    std::filesystem::path target_;                               // as named by the caller
    std::filesystem::path real_;                                 // the file it names, links followed
    bool staged_ = false;                                        // a temporary file exists
    bool replaces_ = false;                                      // real_ exists
    std::filesystem::perms mode_ = std::filesystem::perms::none; // real_'s, when it exists
    testdata::DescriptorBuffer buffer_;
    std::ostream stream_{&buffer_};
};

} // namespace testdata::perturb

#endif
