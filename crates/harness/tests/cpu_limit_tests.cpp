// The texts from which the default number of test threads learns a container's CPU limit.

#include <optional>
#include <string>
#include <vector>

#include "harness/harness.hpp"
#include "platform/cpu_limit.hpp"

namespace limit = harness::impl::platform::cpu_limit;

namespace {

std::string text_of(const std::optional<std::size_t>& cpus) {
  return cpus ? std::to_string(*cpus) : "unlimited";
}

std::string text_of(const std::optional<limit::mount>& at) {
  return at ? "{" + at->point + " shows " + at->root + "}" : "none";
}

std::string text_of(const std::vector<std::string>& folders) {
  std::string text = "[";
  for (const std::string& folder : folders) {
    text += (text.size() > 1 ? ", " : "") + folder;
  }
  return text + "]";
}

}  // namespace

HARNESS_TEST(quotas_round_up_to_whole_cpus) {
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
    harness::check(cpus == c.cpus, [&] {
      return "cpu.max " + harness::quoted(c.cpu_max) + " gave " + text_of(cpus) + ", expected " +
             text_of(c.cpus);
    });
  }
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
    harness::check(cpus == c.cpus, [&] {
      return "cfs quota " + harness::quoted(c.quota) + " / period " + harness::quoted(c.period) +
             " gave " + text_of(cpus) + ", expected " + text_of(c.cpus);
    });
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
  const auto found = limit::parse_mountinfo(hybrid);
  harness::check(text_of(found.cpu_controller) == "{/sys/fs/cgroup/cpu,cpuacct shows /}",
                 [&] { return "v1 cpu mount: " + text_of(found.cpu_controller); });
  harness::check(text_of(found.unified) == "{/sys/fs/cgroup/unified shows /}",
                 [&] { return "v2 mount: " + text_of(found.unified); });

  const std::string container =
      "700 600 0:40 /kubepods/pod1 /sys/fs/cgroup\\040x ro,nosuid - cgroup2 cgroup2 rw\n";
  const auto inside = limit::parse_mountinfo(container);
  harness::check(text_of(inside.unified) == "{/sys/fs/cgroup x shows /kubepods/pod1}" &&
                     !inside.cpu_controller,
                 [&] { return "container mounts: " + text_of(inside.unified); });
}

HARNESS_TEST(proc_cgroup_gives_the_process_place_in_each_hierarchy) {
  const auto member = limit::parse_proc_cgroup(
      "9:name=systemd:/\n4:memory:/other\n2:cpu,cpuacct:/ci/job:7\n0::/user.slice/run\n");
  harness::check(member.cpu_controller == std::optional<std::string>("/ci/job:7"),
                 "the v1 cpu controller's path, colons and all");
  harness::check(member.unified == std::optional<std::string>("/user.slice/run"),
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
    const auto folders = limit::limit_folders(c.at, c.path);
    harness::check(folders == c.folders, [&] {
      return c.path + " under " + text_of(std::optional(c.at)) + " gave " + text_of(folders) +
             ", expected " + text_of(c.folders);
    });
  }
}

HARNESS_MAIN()
