// Faults that the kernel itself makes: a write cut short by RLIMIT_FSIZE, and calls failed by
// strace's syscall tampering, as a cross-check of what the shim sees and does.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "child.hpp"
#include "harness/harness.hpp"
#include "probe_run.hpp"
#include "scenarios.hpp"

namespace fault_suite {
namespace {

/// strace, as the CTest entry that runs these tests found it.
std::string strace_program() {
  const char* program = std::getenv("FAULT_STRACE");
  if (program == nullptr || *program == '\0') {
    harness::skip("FAULT_STRACE names no strace; the CTest entry fault_injection_strace sets it");
  }
  return program;
}

/// strace's options: follow the probe, keep its own output in `log`, and look only at `paths`.
std::vector<std::string> strace_prefix(const workspace& space,
                                       const std::vector<std::string>& paths,
                                       const std::string& log, std::vector<std::string> options) {
  std::vector<std::string> prefix = {strace_program(), "-f", "-qq", "-y", "-o", log};
  for (const std::string& path : paths) {
    prefix.push_back("-P");
    prefix.push_back(path == "." ? space.root.string() : (space.root / path).string());
  }
  prefix.insert(prefix.end(), options.begin(), options.end());
  return prefix;
}

// LeakSanitizer cannot work in a process that strace traces.
const std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";

/// The file-system calls of strace's log as the shim names them: "op path [path]", relative to
/// the root; calls on descriptors alone (fstat, fcntl, getdents64) are left out.
std::vector<std::string> kernel_view(const std::string& log, const fs::path& root) {
  const std::string prefix = root.string();
  auto relative = [&](std::string path) {
    if (path == prefix) {
      return std::string(".");
    }
    return path.rfind(prefix + "/", 0) == 0 ? path.substr(prefix.size() + 1) : path;
  };
  const std::vector<std::pair<std::string, std::string>> names = {
      {"newfstatat", "stat"}, {"statx", "stat"},      {"stat", "stat"},     {"openat", "open"},
      {"mkdir", "mkdir"},     {"mkdirat", "mkdir"},   {"rename", "rename"}, {"renameat2", "rename"},
      {"unlink", "unlink"},   {"unlinkat", "unlink"}, {"write", "write"},   {"close", "close"}};
  std::vector<std::string> calls;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto space_at = line.find(' ');
    const auto paren = line.find('(');
    if (space_at == std::string::npos || paren == std::string::npos || paren < space_at) {
      continue;
    }
    const std::string syscall = line.substr(line.find_first_not_of(' ', space_at),
                                            paren - line.find_first_not_of(' ', space_at));
    std::string op;
    for (const auto& [kernel, shim] : names) {
      if (kernel == syscall) {
        op = shim;
      }
    }
    if (op.empty()) {
      continue;
    }
    // Paths are the quoted arguments; for write and close, the descriptor's path that -y shows.
    std::vector<std::string> paths;
    if (op == "write" || op == "close") {
      const auto open_angle = line.find('<', paren);
      const auto close_angle = line.find('>', open_angle);
      paths.push_back(relative(line.substr(open_angle + 1, close_angle - open_angle - 1)));
    } else {
      for (auto quote = line.find('"', paren); quote != std::string::npos;
           quote = line.find('"', line.find('"', quote + 1) + 1)) {
        const auto end = line.find('"', quote + 1);
        paths.push_back(relative(line.substr(quote + 1, end - quote - 1)));
        if (op != "rename") {
          break;
        }
      }
    }
    if (paths.empty() || paths.front().empty()) {
      continue;  // about a descriptor only, such as fstat(fd) written as newfstatat(fd, "")
    }
    std::string call = op;
    for (const std::string& path : paths) {
      call += ' ' + path;
    }
    calls.push_back(call);
  }
  return calls;
}

/// The shim's trace as "op path [path]", without listing reads (strace sees those as batches).
std::vector<std::string> shim_view(const std::vector<std::string>& trace) {
  std::vector<std::string> calls;
  for (const std::string& line : trace) {
    std::istringstream words(line);
    std::string index;
    std::string op;
    words >> index >> op;
    if (op == "readdir") {
      continue;
    }
    std::string call = op;
    for (std::string word; words >> word && word != "ok" && word != "fail";) {
      if (op == "write" && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        continue;  // the byte count
      }
      call += ' ' + word;
    }
    calls.push_back(call);
  }
  return calls;
}

/// Every path a scenario's calls can name, for strace's -P.
std::vector<std::string> log_paths(const scenario& s) {
  std::vector<std::string> paths = {".", "logs", s.log_dir, join(s.log_dir, "brenvok.log")};
  for (int i = 1; i <= 5; ++i) {
    paths.push_back(join(s.log_dir, "brenvok.log." + std::to_string(i)));
  }
  return paths;
}

}  // namespace

// A file-size limit 3 bytes above the active file cuts the text's write short; the log writer
// writes the rest, which the kernel refuses with EFBIG.
HARNESS_TEST(a_real_short_write_at_the_file_size_limit_is_continued_until_the_limit_refuses) {
  scenario s = scenario_named("write_onto_an_existing_active_file");
  const std::string earlier(4096, 'e');
  s.before.files["logs/brenvok.log"] = earlier;
  s.config.max_bytes = 1u << 20;
  struct limit_case {
    std::string label;
    std::uint64_t room;  // bytes the active file may still grow by
  };
  const limit_case cases[] = {
      {"text-cut-short", 3},
      {"line-feed-refused", 5},
      {"exactly-enough", 6},
  };
  for (const limit_case& c : cases) {
    const workspace space = make_workspace("file_size_limit-" + c.label);
    fault_plan plan;
    plan.ops = every_fs_op;  // watched, never failed: the shim only traces
    plan.file_size_limit = earlier.size() + c.room;
    launch how{shim_environment(space, plan), {}, plan.file_size_limit};
    const real_outcome real = run_probe(space, s, how);
    check_against_model(real, run_model(s, plan), plan, true, c.label);
    std::cout << c.label << ": " << result_text(real) << ", active file grew by "
              << real.after.files.at("logs/brenvok.log").size() - earlier.size() << " bytes\n";
    remove_workspace(space);
  }
}

// What strace sees the kernel asked for, the shim saw too, in the same order.
HARNESS_TEST(strace_sees_the_same_calls_as_the_shim) {
  const std::string program = strace_program();
  for (const scenario& s : {scenario_named("write_into_a_fresh_directory"),
                            scenario_named("write_rotating_with_max_files_3_and_a_gap"),
                            scenario_named("rotate_logs_with_max_files_3")}) {
    const workspace space = make_workspace(std::string("strace_view-") + std::string(s.name));
    const std::string log = (space.base / "strace.log").string();
    fault_plan plan;
    plan.ops = every_fs_op;
    // The shim goes to the probe only (-E): in a sanitized build it needs the probe's runtime.
    std::vector<std::string> environment = shim_environment(space, plan);
    const auto preload = std::find_if(environment.begin(), environment.end(),
                                      [](const auto& e) { return e.rfind("LD_PRELOAD=", 0) == 0; });
    std::vector<std::string> options = {"-E", *preload, "-e", "trace=%file,%desc"};
    environment.erase(preload);
    environment.push_back(no_leak_check);
    const real_outcome real =
        run_probe(space, s, {environment, strace_prefix(space, log_paths(s), log, options), {}});
    check_against_model(real, run_model(s, plan), plan, true, std::string(s.name));
    const std::vector<std::string> kernel = kernel_view(read_file(log), space.root);
    const std::vector<std::string> shim = shim_view(real.trace);
    harness::check_eq(kernel, shim,
                      std::string(s.name) + ": the calls strace saw and the shim saw");
    remove_workspace(space);
  }
}

// A call failed by the kernel's tampering ends the log writer's call as the same call failed by
// the shim does: same error, same files.
HARNESS_TEST(strace_injected_faults_end_the_call_as_the_shim_injected_ones_do) {
  struct tamper_case {
    std::string_view scenario_name;
    std::string syscall;  // as strace names it
    int error;
    int when;     // among that syscall's calls on the scenario's paths
    fs_op op;     // the shim's name for it
    long shim_n;  // the same call among the shim's calls of that operation
  };
  const tamper_case cases[] = {
      {"write_into_a_fresh_directory", "mkdir", ENOSPC, 1, fs_op::mkdir, 1},
      {"write_into_a_fresh_directory", "mkdir", EACCES, 2, fs_op::mkdir, 2},
      {"write_onto_an_existing_active_file", "openat", EMFILE, 1, fs_op::open, 1},
      {"write_onto_an_existing_active_file", "write", ENOSPC, 1, fs_op::write, 1},
      {"write_onto_an_existing_active_file", "write", EIO, 2, fs_op::write, 2},
      {"write_rotating_with_max_files_2", "newfstatat", EACCES, 2, fs_op::stat, 2},
      {"write_rotating_with_max_files_3_and_a_gap", "rename", EXDEV, 1, fs_op::rename, 1},
      {"write_rotating_with_max_files_3_and_a_gap", "rename", EXDEV, 2, fs_op::rename, 2},
      {"write_rotating_with_max_files_3_and_a_gap", "unlink", EIO, 1, fs_op::unlink, 1},
      {"write_rotating_with_max_files_3_and_a_gap", "unlink", ENOSPC, 2, fs_op::unlink, 2},
  };
  const std::string program = strace_program();
  for (const tamper_case& c : cases) {
    const scenario s = scenario_named(c.scenario_name);
    const std::string label = std::string(c.scenario_name) + "-" + c.syscall + "-" +
                              errno_name(c.error) + "-" + std::to_string(c.when);
    const workspace space = make_workspace("strace_inject-" + label);
    fault_plan plan;
    plan.ops = {c.op};
    plan.fail_at = c.shim_n;
    plan.error = c.error;
    const model_outcome model = run_model(s, plan);

    const std::string tamper =
        "inject=" + c.syscall + ":error=" + errno_name(c.error) + ":when=" + std::to_string(c.when);
    const real_outcome by_kernel =
        run_probe(space, s,
                  {{no_leak_check},
                   strace_prefix(space, log_paths(s), (space.base / "strace.log").string(),
                                 {"-e", "trace=" + c.syscall, "-e", tamper}),
                   {}});
    check_against_model(by_kernel, model, plan, false, label + " by strace");
    harness::check(read_file(space.base / "strace.log").find("(INJECTED)") != std::string::npos,
                   label + ": strace injected nothing");

    const real_outcome by_shim = run_probe(space, s, {shim_environment(space, plan), {}, {}});
    check_against_model(by_shim, model, plan, true, label + " by the shim");
    std::cout << label << ": " << result_text(by_kernel) << ", leaves " << render(by_kernel.after)
              << '\n';
    remove_workspace(space);
  }
}

}  // namespace fault_suite
