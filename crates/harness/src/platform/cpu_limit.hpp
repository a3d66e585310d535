#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many CPUs a Linux control group lets the process use, read from the texts of /proc and the
// cgroup file systems. Pure text functions, so that every platform's build can test them.
namespace harness::impl::platform::cpu_limit {

/// Where a cgroup hierarchy is mounted: `point` in this mount namespace shows the hierarchy's
/// `root`.
struct mount {
  std::string point;
  std::string root;
};

/// The cgroup hierarchies that can limit CPU time: the unified (v2) one and the v1 `cpu`
/// controller.
struct mounts {
  std::optional<mount> unified;
  std::optional<mount> cpu_controller;
};

/// The mounts of /proc/self/mountinfo that carry CPU limits.
mounts parse_mountinfo(std::string_view mountinfo);

/// The process's place in each hierarchy, from /proc/self/cgroup.
struct membership {
  std::optional<std::string> unified;         // the "0::PATH" line
  std::optional<std::string> cpu_controller;  // the v1 line whose controllers include "cpu"
};

membership parse_proc_cgroup(std::string_view proc_cgroup);

/// The folders whose limits apply to a member of `cgroup_path`, innermost first: the member's own
/// folder under the mount point and every parent up to the mount point. Empty when the path lies
/// outside the mount's root (another namespace's view).
std::vector<std::string> limit_folders(const mount& at, std::string_view cgroup_path);

/// CPUs that a v2 `cpu.max` text ("QUOTA PERIOD" or "max PERIOD") allows, rounded up; nothing
/// when unlimited or unreadable.
std::optional<std::size_t> cpus_from_cpu_max(std::string_view text);

/// CPUs that v1 `cpu.cfs_quota_us` / `cpu.cfs_period_us` allow, rounded up; nothing when the quota
/// is -1 (unlimited) or a text is unreadable.
std::optional<std::size_t> cpus_from_cfs(std::string_view quota, std::string_view period);

}  // namespace harness::impl::platform::cpu_limit
