// Runs a built tool as a user would, in a folder of its own, and captures
// what it printed and its exit status.
#ifndef TESTDATA_TESTS_TOOL_RUNNER_HPP
#define TESTDATA_TESTS_TOOL_RUNNER_HPP

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tool_runner {

namespace fs = std::filesystem;

// A fresh, empty folder that is removed again with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    [[nodiscard]] const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::int64_t clock_before = 0; // Unix seconds read just before the run
    std::int64_t clock_after = 0;  // and just after it
};

struct Options {
    fs::path folder;             // working folder; a new empty one when empty
    std::string stdout_redirect; // a shell redirection target in place of capture
    std::string shell_prefix;    // shell words run before the tool
    std::string program_path;    // the path the tool is started by, when not `exe`
};

// The path by which a program is started on this platform.
std::string program_path(const fs::path& exe);

Outcome run(const fs::path& exe, const std::vector<std::string>& args, const Options& options);

// Whether run() starts the tools under an emulator (qemu), which a limit
// on the tool's memory limits too.
bool tools_emulated();

// A device whose every write fails as a full disk: /dev/full, which a
// Windows program reaches only under Wine, as Z:\dev\full; empty where
// there is none.
std::string full_device();

#ifndef _WIN32
// Replaces this process with the tool, without arguments, under the
// emulator a cross-built tool needs; returns only if that fails.
void exec_tool(const fs::path& exe);
#endif

// Text as the tools write it: text mode ends lines in CR LF on Windows.
std::string native(const std::string& text);

void write_file(const fs::path& path, const std::string& bytes);
std::string read_file(const fs::path& path);

// Every file below `folder` with its contents, to show what a run changed.
std::map<std::string, std::string> snapshot(const fs::path& folder);

} // namespace tool_runner

#endif
