// How many processors this process may run on at once: its affinity, and on
// Linux its cgroup's CPU quota, which a container run with one CPU sets.
#ifndef TESTDATA_PROCESSORS_HPP
#define TESTDATA_PROCESSORS_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testdata {

// At least 1; 1 also where the count cannot be read.
unsigned usable_processors() noexcept;

// The processors that a cgroup v2 quota allows, from its cpu.max ("max
// 100000", "150000 100000"): the quota over the period, rounded up. 0 for
// no limit, or for text that is not such a line.
unsigned quota_processors(std::string_view cpu_max) noexcept;

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us; a
// quota of -1 is no limit.
unsigned quota_processors(std::int64_t quota, std::int64_t period) noexcept;

// The cgroup v2 path of the process from /proc/self/cgroup ("0::/a/b"), or
// for `controller` (cgroup v1, "4:cpu,cpuacct:/a/b") that controller's;
// empty where the text holds none.
std::string_view cgroup_path(std::string_view proc_self_cgroup, std::string_view controller = {}) noexcept;

// Where a cgroup v1 hierarchy is mounted, and which of its cgroups the
// mount shows at that point ("/" on a host; the container's own cgroup in
// a container that shares the host's cgroup names).
struct CgroupMount {
    std::string_view point;
    std::string_view root;
};

// The mount of the v1 hierarchy that holds `controller`, from the text of
// /proc/self/mountinfo; /sys/fs/cgroup/<controller> showing "/" where the
// text names none.
CgroupMount cgroup_v1_mount(std::string_view mountinfo, std::string_view controller);

// The folders of a hierarchy mounted at `mount` (v2's at /sys/fs/cgroup
// showing "/") that hold the limits of the cgroup `path` (as
// /proc/self/cgroup names it) and of those above it, up to the mount point:
// the process's own first.
std::vector<std::string> cgroup_folders(const CgroupMount& mount, std::string_view path);

} // namespace testdata

#endif
