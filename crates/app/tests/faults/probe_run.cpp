/*
 * Runs a scenario in a child process with the shim preloaded, runs the same scenario in the
 * in-memory model, and compares the two. run_probe lays out the starting tree, launches the child
 * and gathers its report, trace and resulting tree; run_model supplies the counterpart, and
 * check_against_model sets them side by side. The trace and output files sit in the workspace's
 * base, beside root, so the tree snapshot doesn't pick them up. shim_environment and run_probe
 * must name the same trace file.
 */
#include "probe_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "child.hpp"
#include "harness/harness.hpp"
#include "support/test_files.hpp"

namespace fault_suite {

namespace support = app::test_support;

namespace {

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Clears root first so nothing from an earlier run survives; directories come before the files
// placed in them.
void lay_out(const fs::path& root, const tree& t) {
  harness::unwrap(support::remove_tree(root));
  for (const std::string& dir : t.directories) {
    harness::unwrap(support::create_directories(dir == "." ? root : root / dir));
  }
  for (const auto& [path, content] : t.files) {
    harness::unwrap(support::write_text(root / path, content));
  }
}

tree snapshot_tree(const fs::path& root) {
  tree t;
  // The iterator doesn't yield root itself, so "." is added by hand to match the model's trees.
  t.directories.insert(".");
  std::error_code error;
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string relative = fs::relative(entry->path(), root).generic_string();
    if (entry->is_directory()) {
      t.directories.insert(relative);
    } else {
      t.files[relative] = read_file(entry->path());
    }
  }
  // A failed step ends the loop with the error set, so a partial listing fails here instead of
  // passing as a smaller tree.
  harness::check(!error, "cannot list " + root.string() + ": " + error.message());
  return t;
}

// Picks out the "result" and "leaked" lines and ignores the rest. A verdict other than "ok" is
// followed by a kind and a code, so "storage_full 28" sets os_code to 28, while "none" leaves it
// empty.
void parse_report(real_outcome& real) {
  for (const std::string& line : lines_of(real.standard_error)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "result") {
      std::string verdict;
      words >> verdict;
      real.reported = true;
      real.ok = verdict == "ok";
      if (!real.ok) {
        std::string code;
        words >> real.kind >> code;
        if (code != "none") {
          real.os_code = std::stoi(code);
        }
      }
    } else if (first == "leaked") {
      words >> real.leaked;
      // Keeps the rest of the line with its leading space, so it can follow "descriptors left
      // open:" directly.
      std::getline(words, real.leaked_text);
    }
  }
}

std::string render_trace(const std::vector<std::string>& trace) {
  std::string text;
  for (const std::string& line : trace) {
    text += "\n    " + line;
  }
  return text.empty() ? std::string("\n    (no calls)") : text;
}

bool is_injected(const std::string& line) {
  // The length test comes first because size() - 9 would wrap around on a shorter line.
  return line.size() >= 9 && line.compare(line.size() - 9, 9, " injected") == 0;
}

bool is_close(const std::string& line) {
  std::istringstream words(line);
  std::string index;
  std::string op;
  words >> index >> op;
  return op == "close";
}

}  // namespace

workspace make_workspace(std::string_view name) {
  // The process id keeps runs of several builds at the same time apart.
  const fs::path base = harness::unwrap(
      support::fresh_scratch_dir("brenvok_fault_injection" + support::user_suffix(),
                                 std::to_string(::getpid()) + "-" + std::string(name)));
  // fs::canonical throws on a path that doesn't exist, so the directory must be there first.
  harness::unwrap(support::create_directories(base));
  // The shim compares paths as text: give it the one the kernel reports.
  const fs::path canonical = fs::canonical(base);
  // Root is only named here; lay_out rebuilds it for each run.
  return {canonical, canonical / "root"};
}

void remove_workspace(const workspace& space) {
  harness::unwrap(support::remove_tree(space.base));
}

// Translates the plan into the shim's variables. The plan's file_size_limit isn't among them:
// run_probe takes that limit from the launch, so the two must agree for the model to match.
std::vector<std::string> shim_environment(const workspace& space, const fault_plan& plan) {
  std::string ops;
  for (const fs_op op : plan.ops) {
    ops += (ops.empty() ? "" : ",") + std::string(name_of(op));
  }
  std::string preload = FAULT_SHIM_PATH;
  if (const std::string first = FAULT_PRELOAD_FIRST; !first.empty()) {
    preload = first + ":" + preload;
  }
  std::vector<std::string> environment = {
      "LD_PRELOAD=" + preload,
      "FAULT_DIR=" + space.root.string(),
      "FAULT_OPS=" + ops,
      "FAULT_N=" + std::to_string(plan.fail_at),
      "FAULT_ERRNO=" + std::to_string(plan.error),
      std::string("FAULT_MODE=") + (plan.persistent ? "persistent" : "once"),
      "FAULT_TRACE=" + (space.base / "trace").string(),
  };
  // Zero is passed on too: it means a write that takes no bytes, which the model reports as
  // write_zero_error.
  if (plan.short_write >= 0) {
    environment.push_back("FAULT_SHORT_WRITE=" + std::to_string(plan.short_write));
  }
  return environment;
}

real_outcome run_probe(const workspace& space, const scenario& s, const launch& how) {
  lay_out(space.root, s.before);
  const fs::path trace_path = space.base / "trace";
  // Removes the previous run's trace, so its lines can't be taken for this run's.
  harness::unwrap(support::remove_tree(trace_path));

  child_request request;
  // The prefix goes first so that it can wrap the probe; the size limit option must precede the
  // subcommand.
  request.argv = how.prefix;
  request.argv.push_back(FAULT_PROBE_PATH);
  if (how.file_size_limit) {
    request.argv.insert(request.argv.end(),
                        {"--file-size-limit", std::to_string(*how.file_size_limit)});
  }
  // Normalizes the text alone, without needing the directory to exist, since a scenario may start
  // without it.
  const std::string dir = (space.root / s.log_dir).lexically_normal().string();
  if (s.call == call_kind::write) {
    request.argv.insert(request.argv.end(), {"write", dir, std::to_string(s.config.max_files),
                                             std::to_string(s.config.max_bytes),
                                             s.config.mirror_to_console ? "1" : "0", s.line});
  } else {
    request.argv.insert(request.argv.end(), {"rotate", dir, std::to_string(s.config.max_files)});
  }
  request.environment = how.environment;
  request.standard_output = space.base / "stdout";
  request.standard_error = space.base / "stderr";

  const child_result child = run_child(request);
  real_outcome real;
  real.exit_status = child.exit_status;
  real.mirrored = child.standard_output;
  real.standard_error = child.standard_error;
  parse_report(real);
  real.trace = lines_of(read_file(trace_path));
  real.after = snapshot_tree(space.root);
  return real;
}

// For a fair comparison, the plan must be the one the child's environment was built from.
model_outcome run_model(const scenario& s, const fault_plan& plan) {
  if (s.call == call_kind::write) {
    return model_write_log_line(s.before, plan, s.log_dir, s.config, s.line);
  }
  return model_rotate_logs(s.before, plan, s.log_dir, s.config.max_files);
}

// An errno without a case gives an empty kind, so check_against_model would expect text such as "
// 21", which no named kind matches. A scenario that can end in a new errno needs a case here.
std::string_view expected_kind(int error) {
  switch (error) {
    case ENOSPC:
      return "storage_full";
    case EIO:
      return "other";
    case EACCES:
      return "permission_denied";
    case EXDEV:
      return "crosses_devices";
    case EMFILE:
      return "too_many_open_files";
    case EFBIG:
      return "file_too_large";
    case ENOENT:
      return "not_found";
    case ENOTDIR:
      return "not_a_directory";
    case EEXIST:
      return "already_exists";
    case write_zero_error:
      return "write_zero";
    default:
      return "";
  }
}

void check_against_model(const real_outcome& real, const model_outcome& model,
                         const fault_plan& plan, bool compare_trace, const std::string& context) {
  const harness::context here(context + "\n  probe's report: " + real.standard_error +
                              "  shim's trace:" + render_trace(real.trace) +
                              "\n  model's trace:" + render_trace(model.trace));
  // Checked before the outcome, since an unfinished report leaves nothing meaningful to compare.
  harness::check(
      real.exit_status == 0 && real.reported && real.leaked >= 0,
      "the probe did not finish its report (exit status " + std::to_string(real.exit_status) + ")");
  if (model.error) {
    // write_zero_error is the model's own marker, not an errno, so the expected text ends in
    // "none"; ENOSPC gives "storage_full 28".
    const std::optional<int> code =
        *model.error == write_zero_error ? std::nullopt : std::optional<int>(*model.error);
    harness::check_eq(
        result_text(real),
        std::string(expected_kind(*model.error)) + " " + (code ? std::to_string(*code) : "none"),
        "the error, as the model has it");
  } else {
    harness::check_eq(result_text(real), "ok", "the outcome, as the model has it");
  }
  harness::check_eq(real.leaked, 0, "descriptors left open:" + real.leaked_text);
  harness::check_eq(real.mirrored, model.mirrored, "standard output");
  harness::check_eq(real.after, model.after, "the directory, as the model has it");
  if (compare_trace) {
    harness::check_eq(real.trace, model.trace, "the calls, against the model's steps");
  }

  // The call stops at the failure it reports: after the last injected call that did not close
  // something, only descriptors are closed.
  if (!real.ok && real.os_code == plan.error && plan.short_write < 0) {
    // Searches from the end because a persistent plan can inject several failures, and the last
    // one that isn't a close is where the call should have stopped.
    const auto last = std::find_if(real.trace.rbegin(), real.trace.rend(), [](const auto& line) {
      return is_injected(line) && !is_close(line);
    });
    if (last != real.trace.rend()) {
      // In reverse order, this range holds exactly the lines after that failure. A write failure
      // followed by a close passes; a later stat fails the check.
      const bool only_closes = std::all_of(real.trace.rbegin(), last, is_close);
      harness::check(only_closes, "calls went on after the failure");
    }
  }
}

// False when fail_at lies beyond the number of watched calls made, for example 9 in a run that
// makes 6.
bool fault_reached(const real_outcome& real) {
  return std::any_of(real.trace.begin(), real.trace.end(), is_injected);
}

// Uses the first injected line. A write keeps its byte count as well: "3 write a.log 12 fail 28
// injected" becomes "write a.log 12".
std::string faulted_call(const std::vector<std::string>& trace) {
  const auto first = std::find_if(trace.begin(), trace.end(), is_injected);
  if (first == trace.end()) {
    return "";
  }
  // "<index> <op> <path>... <outcome> injected": keep the op and its paths.
  std::istringstream words(*first);
  std::string index;
  std::string word;
  std::string text;
  words >> index;
  while (words >> word && word != "ok" && word != "fail" && word != "end") {
    text += (text.empty() ? "" : " ") + word;
  }
  return text;
}

// check_against_model builds its expected text in this same "kind code" form, so the two must
// change together.
std::string result_text(const real_outcome& real) {
  if (!real.reported) {
    return "no report";
  }
  if (real.ok) {
    return "ok";
  }
  return real.kind + " " + (real.os_code ? std::to_string(*real.os_code) : std::string("none"));
}

std::string errno_name(int error) {
  switch (error) {
    case ENOSPC:
      return "ENOSPC";
    case EIO:
      return "EIO";
    case EACCES:
      return "EACCES";
    case EXDEV:
      return "EXDEV";
    case EMFILE:
      return "EMFILE";
    default:
      // Other values appear as plain decimal numbers, so EFBIG shows as "27" on Linux.
      return std::to_string(error);
  }
}

}  // namespace fault_suite
