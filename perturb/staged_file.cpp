// Staging of a copy in a temporary file and its atomic rename into place.
#include "staged_file.hpp"

#include "diagnostics.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <system_error>

namespace testdata::perturb {

namespace fs = std::filesystem;

bool StagedFile::open()
{
    // The name only has to differ from other files in the folder; the clock
    // and a counter make a collision with a concurrent run unlikely, and an
    // existing file of that name is never opened.
    static std::uint64_t counter = 0;
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << '.' << target_.filename().string() << '.' << std::hex << (ticks + counter++) << ".tmp";
        const fs::path candidate = target_.parent_path() / name.str();
        std::error_code ec;
        if (fs::exists(fs::symlink_status(candidate, ec))) {
            continue;
        }
        errno = 0;
        stream_.open(candidate, std::ios::out | std::ios::trunc);
        if (!stream_.is_open()) {
            return false;
        }
        path_ = candidate;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool StagedFile::commit(std::string& why)
{
    errno = 0;
    stream_.close();
    if (stream_.fail()) {
        why = error_text(errno);
        return false;
    }
    std::error_code ec;
    fs::rename(path_, target_, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    path_.clear();
    return true;
}

void StagedFile::discard()
{
    if (stream_.is_open()) {
        stream_.close();
    }
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove(path_, ec);
        path_.clear();
    }
}

} // namespace testdata::perturb
