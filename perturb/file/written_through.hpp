// A copy put in place by writing its target through from the temporary
// file, on POSIX systems: a file that a new one cannot replace keeps its
// owner and mode, and a device, a FIFO or a socket stays what it is.
#ifndef TESTDATA_WRITTEN_THROUGH_HPP
#define TESTDATA_WRITTEN_THROUGH_HPP

#include "copy_target.hpp"

#include <filesystem>
#include <system_error>

namespace testdata::perturb {

#ifndef _WIN32
// Opens `target` as its policy says and writes it from the file at
// `temporary`; false with the reason. A FIFO that no process reads fails
// at once, with ENXIO, rather than wait for a reader.
bool write_through(const std::filesystem::path& temporary, const CopyTarget& target, std::error_code& why);
#endif

} // namespace testdata::perturb

#endif
