// A test's input file opened for reading, as a text stream opens it.
#ifndef TESTDATA_INPUT_FILE_HPP
#define TESTDATA_INPUT_FILE_HPP

#include <cstdint>
#include <string>

namespace testdata::perturb {

struct InputFile {
    int descriptor = -1;    // -1 when it could not be opened, with errno set
    bool regular = false;   // a regular file, whose reads never wait on a writer
    std::uint64_t size = 0; // a regular file's, as it was opened
};

// Opens `name` for reading in text mode (Windows then reads CR LF as a line
// feed); the descriptor is the caller's to close. A folder is refused, with
// EISDIR, on every system.
InputFile open_input(const std::string& name);

// Whether opening `name` may wait (a FIFO waits for a writer, a device may
// wait too): anything that is there and not a regular file or a folder.
bool open_may_wait(const std::string& name);

} // namespace testdata::perturb

#endif
