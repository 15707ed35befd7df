// Atomic replacement of a file: the new text is written to a temporary file
// beside the target and renamed over it only once it is complete.
#ifndef TESTDATA_STAGED_FILE_HPP
#define TESTDATA_STAGED_FILE_HPP

#include <filesystem>
#include <fstream>
#include <string>

namespace testdata::perturb {

// A failed or interrupted copy never leaves a truncated file in place of a
// good one: the target changes only in commit().
class StagedFile {
public:
    explicit StagedFile(std::filesystem::path target) : target_(std::move(target)) {}
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Removes the temporary file unless it was committed.
    ~StagedFile() { discard(); }

    // Creates the temporary file; false with errno set when that fails.
    bool open();

    std::ofstream& stream() { return stream_; }

    // Closes the file and renames it over the target; false with a reason.
    bool commit(std::string& why);

    void discard();

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::ofstream stream_;
};

} // namespace testdata::perturb

#endif
