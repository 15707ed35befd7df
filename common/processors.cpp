// The processors this process may run on: the affinity mask, sized for the
// machine, and on Linux the CPU quotas of its cgroup and the cgroups above.
#include "processors.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>
#include <thread>
#ifdef _WIN32
#include "windows_api.hpp"
#endif
#ifdef __linux__
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sched.h>
#endif

namespace testdata {

namespace {

// Whether a comma-separated list holds `item`.
bool lists(std::string_view commas, std::string_view item)
{
    while (!commas.empty()) {
        const std::size_t comma = std::min(commas.find(','), commas.size());
        if (commas.substr(0, comma) == item) {
            return true;
        }
        commas.remove_prefix(std::min(comma + 1, commas.size()));
    }
    return false;
}

// The affinity mask's processors; 0 where it cannot be read.
unsigned affinity_processors() noexcept
{
#if defined(__linux__)
    // A mask too small for the kernel's count of processors is refused with
    // EINVAL: try a larger one.
    for (int cpus = 1024; cpus <= (1 << 22); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) {
            return 0;
        }
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        const int got = sched_getaffinity(0, size, set);
        const int error_number = errno;
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got == 0) {
            return static_cast<unsigned>(count);
        }
        if (error_number != EINVAL) {
            return 0;
        }
    }
    return 0;
#elif defined(_WIN32)
    // Those of the process's processor group, which is where its threads
    // start.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) {
        return 0;
    }
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
#else
    return 0;
#endif
}

#ifdef __linux__
std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t file_number(const std::string& path)
{
    const std::string text = file_text(path);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc{} && end != text.data() ? number : 0;
}

// The least quota of the process's cgroup and those above it; 0 for none.
// A system may mount both kinds, with the CPU controller on either.
unsigned cgroup_processors()
{
    const std::string cgroups = file_text("/proc/self/cgroup");
    const auto tighter = [](unsigned a, unsigned b) {
        return a == 0 ? b : (b == 0 ? a : std::min(a, b));
    };
    unsigned least = 0;
    std::string_view path = cgroup_path(cgroups);
    if (!path.empty()) {
        for (const std::string& folder : cgroup_folders({"/sys/fs/cgroup", "/"}, path)) {
            least = tighter(least, quota_processors(file_text(folder + "/cpu.max")));
        }
    }
    path = cgroup_path(cgroups, "cpu");
    if (!path.empty()) {
        const std::string mountinfo = file_text("/proc/self/mountinfo");
        for (const std::string& folder : cgroup_folders(cgroup_v1_mount(mountinfo, "cpu"), path)) {
            least = tighter(least, quota_processors(file_number(folder + "/cpu.cfs_quota_us"),
                                                    file_number(folder + "/cpu.cfs_period_us")));
        }
    }
    return least;
}
#endif

} // namespace

unsigned quota_processors(std::int64_t quota, std::int64_t period) noexcept
{
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    const std::int64_t processors = (quota + period - 1) / period;
    return static_cast<unsigned>(std::min<std::int64_t>(processors, 1 << 22));
}

unsigned quota_processors(std::string_view cpu_max) noexcept
{
    const std::size_t blank = cpu_max.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    std::int64_t quota = 0;
    std::int64_t period = 0;
    const char* const quota_end = cpu_max.data() + blank;
    const char* const end = cpu_max.data() + cpu_max.size();
    if (std::from_chars(cpu_max.data(), quota_end, quota).ptr != quota_end) {
        return 0; // "max", or not a number
    }
    const auto [period_end, error] = std::from_chars(quota_end + 1, end, period);
    if (error != std::errc{} || (period_end != end && *period_end != '\n')) {
        return 0;
    }
    return quota_processors(quota, period);
}

std::string_view cgroup_path(std::string_view proc_self_cgroup, std::string_view controller) noexcept
{
    while (!proc_self_cgroup.empty()) {
        const std::size_t end = std::min(proc_self_cgroup.find('\n'), proc_self_cgroup.size());
        const std::string_view line = proc_self_cgroup.substr(0, end);
        proc_self_cgroup.remove_prefix(std::min(end + 1, proc_self_cgroup.size()));
        // hierarchy:controllers:path
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (path.empty() || path.front() != '/') {
            continue;
        }
        if (controller.empty()) {
            if (line.substr(0, first) == "0" && controllers.empty()) {
                return path;
            }
            continue;
        }
        if (lists(controllers, controller)) {
            return path;
        }
    }
    return {};
}

namespace {

// The next blank-separated field of `text`, taken off its front.
std::string_view take_field(std::string_view& text)
{
    const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    text.remove_prefix(start);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end);
    return field;
}

} // namespace

CgroupMount cgroup_v1_mount(std::string_view mountinfo, std::string_view controller)
{
    while (!mountinfo.empty()) {
        const std::size_t end = std::min(mountinfo.find('\n'), mountinfo.size());
        std::string_view line = mountinfo.substr(0, end);
        mountinfo.remove_prefix(std::min(end + 1, mountinfo.size()));
        // id parent major:minor root point options [optional...] - type source super-options
        for (int skip = 0; skip < 3; ++skip) {
            take_field(line);
        }
        const std::string_view root = take_field(line);
        const std::string_view point = take_field(line);
        std::string_view field;
        do {
            field = take_field(line);
        } while (!field.empty() && field != "-");
        const std::string_view type = take_field(line);
        take_field(line);
        if (type == "cgroup" && lists(take_field(line), controller) && !root.empty() && !point.empty()) {
            return {point, root};
        }
    }
    return {controller == "cpu" ? std::string_view("/sys/fs/cgroup/cpu") : std::string_view(), "/"};
}

std::vector<std::string> cgroup_folders(const CgroupMount& mount, std::string_view path)
{
    if (mount.point.empty()) {
        return {};
    }
    // The part of the path below the mount's root; the whole path where it
    // is not below it.
    if (mount.root != "/" && path.substr(0, mount.root.size()) == mount.root &&
        (path.size() == mount.root.size() || path[mount.root.size()] == '/')) {
        path.remove_prefix(mount.root.size());
    }
    std::vector<std::string> folders;
    std::string below(path);
    while (!below.empty() && below.back() == '/') {
        below.pop_back();
    }
    for (;;) {
        folders.push_back(std::string(mount.point) + below);
        if (below.empty()) {
            return folders;
        }
        below.erase(below.rfind('/'));
    }
}

unsigned usable_processors() noexcept
{
    unsigned count = affinity_processors();
    if (count == 0) {
        count = std::thread::hardware_concurrency();
    }
#ifdef __linux__
    try {
        const unsigned quota = cgroup_processors();
        if (quota != 0 && (count == 0 || quota < count)) {
            count = quota;
        }
    } catch (...) {
        // No memory for a file's text: the affinity alone.
    }
#endif
    return std::max(count, 1U);
}

} // namespace testdata
