// The temporary file's name, on every system: beside the copy's, and named
// anew while that name is taken.
#include "temporary_file.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include "windows_path.hpp"
#else
#include "file_api.hpp"

#include <climits>
#endif

namespace testdata::perturb {

namespace fs = std::filesystem;

namespace {

// The most characters a name may have in `folder`, read once per folder
// on each thread: reading it takes a statfs and two stats, which a series
// of small tests paid for every test.
std::size_t name_limit([[maybe_unused]] const fs::path& folder)
{
#ifdef _WIN32
    return 255;
#else
    thread_local fs::path last_folder;
    thread_local std::size_t last_limit = 0;
    if (last_limit == 0 || folder != last_folder) {
        const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
        last_limit = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
        last_folder = folder;
    }
    return last_limit;
#endif
}

// ".name.<tag>.tmp", with as much of the name as fits the folder's limit:
// only the tag has to differ from the other files there.
fs::path temporary_name(const fs::path& folder, const fs::path& name, std::uint64_t tag)
{
    using string_type = fs::path::string_type;
    std::array<char, 16> digits{};
    char* const digits_end = std::to_chars(digits.data(), digits.data() + digits.size(), tag, 16).ptr;
    const string_type suffix = fs::path('.' + std::string(digits.data(), digits_end) + ".tmp").native();
    string_type text(1, '.');
    text += name.native();
    const std::size_t limit = name_limit(folder);
    if (text.size() + suffix.size() > limit) {
        text.resize(limit > suffix.size() + 1 ? limit - suffix.size() : 1);
    }
    fs::path path = folder / fs::path(text + suffix);
#ifdef _WIN32
    // The temporary file's name is longer than the copy's: where the
    // copy's full path fits Windows' old limit and this one does not, the
    // \\?\ form reaches it all the same.
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    path = windows_file_path(path.native(), current.native());
#endif
    return path;
}

} // namespace

TemporaryFile create_temporary_beside(const fs::path& file)
{
    // The name only has to differ from other files in the folder; the clock
    // and a counter make a collision with a concurrent run unlikely, and an
    // existing file of that name is never opened.
    static std::atomic<std::uint64_t> counter{0};
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        errno = 0;
        fs::path path = temporary_name(file.parent_path(), file.filename(), ticks + counter++);
        TemporaryFile created = create_temporary_file(path);
        if (created.descriptor >= 0) {
            created.path = std::move(path);
            return created;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

} // namespace testdata::perturb
