// The texts from which the default number of test threads learns a container's CPU limit.

#include <optional>
#include <string>
#include <vector>

#include "harness/harness.hpp"
#include "platform/cpu_limit.hpp"

namespace limit = harness::impl::platform::cpu_limit;

namespace {

// Renders presence, mount point and root as one string, so a single comparison covers all three
// and a failed test prints them in readable form. A missing mount becomes "none".
std::string text_of(const std::optional<limit::mount>& at) {
  return at ? "{" + at->point + " shows " + at->root + "}" : "none";
}

}  // namespace

HARNESS_TEST(quotas_round_up_to_whole_cpus) {
  // The text holds the quota first and the period second. A fraction counts as a whole CPU: 150000
  // / 100000 = 1.5 gives 2, and 50000 / 100000 = 0.5 gives 1. The word "max", unreadable text and
  // a zero quota yield no limit, never a limit of zero CPUs.
  const struct {
    std::string cpu_max;
    std::optional<std::size_t> cpus;
  } v2[] = {
      {"max 100000\n", std::nullopt},
      {"200000 100000\n", 2},
      {"150000 100000", 2},
      {"50000 100000\n", 1},
      {"100000 100000", 1},
      {"garbage", std::nullopt},
      {"", std::nullopt},
      {"0 100000", std::nullopt},
  };
  for (const auto& c : v2) {
    const auto cpus = limit::cpus_from_cpu_max(c.cpu_max);
    harness::expect_eq(cpus, c.cpus, "cpu.max " + harness::quoted(c.cpu_max));
  }
  // The v1 form keeps the two numbers in separate texts, and a quota of -1 means unlimited. 250000
  // / 100000 = 2.5 rounds up to 3. A zero period has to yield no limit rather than reach the
  // division.
  const struct {
    std::string quota;
    std::string period;
    std::optional<std::size_t> cpus;
  } v1[] = {
      {"-1\n", "100000\n", std::nullopt}, {"400000\n", "100000\n", 4},  {"250000", "100000", 3},
      {"100000", "0", std::nullopt},      {"", "100000", std::nullopt},
  };
  for (const auto& c : v1) {
    const auto cpus = limit::cpus_from_cfs(c.quota, c.period);
    harness::expect_eq(
        cpus, c.cpus,
        "cfs quota " + harness::quoted(c.quota) + " / period " + harness::quoted(c.period));
  }
}

HARNESS_TEST(mountinfo_names_the_hierarchies_that_limit_cpu_time) {
  // A hybrid host (v1 controllers beside a unified tree) and a container whose v2 mount shows
  // only its own subtree, with an escaped blank in a mount point.
  const std::string hybrid =
      "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup "
      "rw,cpu,cpuacct\n"
      "34 31 0:31 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
      "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  // Only one line carries the optional "shared:9" field, so what follows the "-" cannot be found
  // by counting fields from the start. The cpuset line must not pass for the cpu controller,
  // although its name begins with the same letters.
  const auto found = limit::parse_mountinfo(hybrid);
  harness::expect_eq(text_of(found.cpu_controller), "{/sys/fs/cgroup/cpu,cpuacct shows /}",
                     "v1 cpu mount");
  harness::expect_eq(text_of(found.unified), "{/sys/fs/cgroup/unified shows /}", "v2 mount");

  const std::string container =
      "700 600 0:40 /kubepods/pod1 /sys/fs/cgroup\\040x ro,nosuid - cgroup2 cgroup2 rw\n";
  // The doubled backslash puts a literal \040 into the text, the octal escape for a blank, which
  // has to come back decoded in the mount point.
  const auto inside = limit::parse_mountinfo(container);
  harness::expect_eq(text_of(inside.unified), "{/sys/fs/cgroup x shows /kubepods/pod1}",
                     "container mounts");
  harness::expect(!inside.cpu_controller, "a container shows no v1 cpu controller");
}

HARNESS_TEST(proc_cgroup_gives_the_process_place_in_each_hierarchy) {
  // Just the first two colons of a line separate fields, so "/ci/job:7" stays whole. The line with
  // an empty controller list, "0::", belongs to the unified hierarchy.
  const auto member = limit::parse_proc_cgroup(
      "9:name=systemd:/\n4:memory:/other\n2:cpu,cpuacct:/ci/job:7\n0::/user.slice/run\n");
  harness::expect_eq(member.cpu_controller, std::optional<std::string>("/ci/job:7"),
                     "the v1 cpu controller's path, colons and all");
  harness::expect_eq(member.unified, std::optional<std::string>("/user.slice/run"),
                     "the unified hierarchy's path");
  const auto none = limit::parse_proc_cgroup("");
  harness::check(!none.cpu_controller && !none.unified, "no memberships in an empty text");
}

HARNESS_TEST(limits_apply_from_the_process_folder_up_to_the_mount_point) {
  const struct {
    limit::mount at;
    std::string path;
    std::vector<std::string> folders;
  } cases[] = {
      {{"/sys/fs/cgroup", "/"},
       "/a/b",
       {"/sys/fs/cgroup/a/b", "/sys/fs/cgroup/a", "/sys/fs/cgroup"}},
      {{"/sys/fs/cgroup", "/"}, "/", {"/sys/fs/cgroup"}},
      // A namespaced mount shows the container's own subtree as its root.
      {{"/sys/fs/cgroup", "/kubepods/pod1"},
       "/kubepods/pod1/c",
       {"/sys/fs/cgroup/c", "/sys/fs/cgroup"}},
      {{"/sys/fs/cgroup", "/kubepods/pod1"}, "/kubepods/pod1", {"/sys/fs/cgroup"}},
      // Outside the mount's root (a sibling that merely shares a prefix): no folder applies.
      {{"/sys/fs/cgroup", "/kubepods/pod1"}, "/kubepods/pod10", {}},
  };
  for (const auto& c : cases) {
    // What remains of the path below the mount's root is appended to the mount point:
    // "/kubepods/pod1/c" under "/kubepods/pod1" leaves "/c", giving "/sys/fs/cgroup/c". Parents
    // follow up to the mount point, and the comparison fixes this order, deepest first.
    const auto folders = limit::limit_folders(c.at, c.path);
    harness::expect_eq(folders, c.folders, c.path + " under " + text_of(std::optional(c.at)));
  }
}

HARNESS_MAIN()
