// Running a built tool in a folder of its own and capturing its output.
#include "tool_runner.hpp"

#include "child_process.hpp"
#include "test_support.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tool_runner {

namespace {

// The emulator that runs the tools, with a blank after it, or nothing: a
// run under an emulated processor names its own (TESTDATA_TOOL_EMULATOR),
// and a cross-build for another Linux processor has the build's.
std::string tool_emulator()
{
    if (const auto named = test_support::environment("TESTDATA_TOOL_EMULATOR")) {
        return *named + " ";
    }
#ifdef TESTDATA_TOOL_EMULATOR
    return TESTDATA_TOOL_EMULATOR " ";
#else
    return "";
#endif
}

// The status of `command` run by the shell, as std::system gives it; on
// POSIX systems within a bound, past which the run is killed and the test
// fails: no test waits for a tool without end.
int run_shell(const std::string& command)
{
#ifdef _WIN32
    return std::system(command.c_str());
#else
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start a shell for: " + command);
    }
    if (child == 0) {
        // A group of its own, which a run past the bound is killed with.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    constexpr auto bound = std::chrono::minutes(10);
    if (!test_support::wait_for(child, status, bound)) {
        throw std::runtime_error("not ended within 10 minutes, and killed: " + command);
    }
    return status;
#endif
}

} // namespace

TempDir::TempDir()
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "testdata-" << std::hex << entropy() << entropy();
        const fs::path candidate = fs::temp_directory_path() / name.str();
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string native(const std::string& text)
{
#ifdef _WIN32
    std::string converted;
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
#else
    return text;
#endif
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        files[name] = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
    }
    return files;
}

namespace {

#ifdef _WIN32
std::string quote(const std::string& word)
{
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}
#else
std::string quote(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
#endif

} // namespace

std::string program_path(const fs::path& exe)
{
#ifdef _WIN32
    // Under Wine the build passes POSIX paths; Windows programs are started
    // by drive-letter paths with backslashes, and Wine maps / to drive Z:.
    std::string path = exe.string();
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
    }
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
#else
    return exe.string();
#endif
}

bool tools_emulated()
{
    return !tool_emulator().empty();
}

Outcome run(const fs::path& exe, const std::vector<std::string>& args, const Options& options)
{
    const TempDir capture;
    std::unique_ptr<TempDir> own_folder;
    fs::path folder = options.folder;
    if (folder.empty()) {
        own_folder = std::make_unique<TempDir>();
        folder = own_folder->path();
    }
    const fs::path out_file = capture / "stdout";
    const fs::path err_file = capture / "stderr";

    std::string command;
#ifdef _WIN32
    command = "cd /d " + quote(folder.string()) + " && ";
#else
    command = "cd " + quote(folder.string()) + " && ";
#endif
    command += options.shell_prefix;
    command += tool_emulator();
    command += quote(options.program_path.empty() ? program_path(exe) : options.program_path);
    for (const auto& arg : args) {
        command += ' ' + quote(arg);
    }
    command += " >" + (options.stdout_redirect.empty() ? quote(out_file.string()) : options.stdout_redirect);
    command += " 2>" + quote(err_file.string());
#ifdef _WIN32
    // cmd.exe strips one pair of quotes around the whole line.
    command = '"' + command + '"';
#endif

    Outcome outcome;
    outcome.clock_before = test_support::unix_seconds();
    const int raw = run_shell(command);
    outcome.clock_after = test_support::unix_seconds();
#ifdef _WIN32
    outcome.status = raw;
#else
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
#endif
    if (fs::exists(out_file)) {
        outcome.out = read_file(out_file);
    }
    outcome.err = read_file(err_file);
    return outcome;
}

std::string full_device()
{
#ifdef _WIN32
    // Wine maps drive Z: to the root; the file system calls do not see a
    // device there, but opening it works.
    const char* const device = "Z:\\dev\\full";
    return std::ofstream(device).is_open() ? device : "";
#else
    return "/dev/full";
#endif
}

#ifndef _WIN32
void exec_tool(const fs::path& exe)
{
    const std::string emulator = tool_emulator();
    if (!emulator.empty()) {
        // exec, so that the signals sent to this process reach the
        // emulator, which hands them to the tool.
        const std::string command = "exec " + emulator + quote(exe.string());
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    } else {
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    }
}
#endif

} // namespace tool_runner
