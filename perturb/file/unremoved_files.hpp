// Temporary files that could not be removed, recorded for the run to name.
#ifndef TESTDATA_UNREMOVED_FILES_HPP
#define TESTDATA_UNREMOVED_FILES_HPP

#include <string>
#include <vector>

namespace testdata::perturb {

// A temporary file that could not be removed, and why.
struct UnremovedFile {
    std::string path;
    int error_number = 0;
};

// Records a file that could not be removed; from any thread.
void note_unremoved(const std::string& path, int error_number) noexcept;

// The files recorded since the last call, oldest first.
std::vector<UnremovedFile> take_unremoved_files();

} // namespace testdata::perturb

#endif
