// What tests in child processes leave behind: nothing they started outlives them, the run ends on
// time and on an interrupt, and the harness's own channel and role stay its own.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#endif

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/process.hpp"
#include "tests_support/scratch_directory.hpp"
#include "tests_support/text.hpp"

namespace {

namespace fs = std::filesystem;
using environment = std::map<std::string, std::string>;

// Goes ahead of --isolate in the argument lists below, in runs that also set HARNESS_BOOTSTRAP=1.
const std::string z = "-Zunstable-options";
const std::string program = "fixture_process_hygiene";

struct run_result {
  tests_support::process_result result;
  bool hung = false;  // killed by the guard below
};

/// A directory of the case's own for what the fixture leaves (HYGIENE_DIR).
fs::path fresh_dir(const std::string& name) {
  const fs::path dir = tests_support::process_temp_path("harness_blackbox_hygiene_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

using tests_support::contains;

std::string described(const run_result& run) {
  return std::string(run.hung ? "the run hung and was killed; " : "") + "status " +
         (run.result.exit_status
              ? std::to_string(*run.result.exit_status)
              : "none (signal " + std::to_string(run.result.signal.value_or(0)) + ")") +
         "\nstdout:\n" + run.result.standard_output.substr(0, 4000) + "\nstderr:\n" +
         run.result.standard_error.substr(0, 4000);
}

/// Runs the fixture; on POSIX with its output in files of `dir`, so that what a test leaves
/// running cannot hold the run open, and with `signal` set, sent to the fixture once a test has
/// created `dir`/ready.
run_result run_guarded(std::vector<std::string> arguments, environment variables,
                       const fs::path& dir, int signal = 0, bool discard_output = false) {
  variables["HYGIENE_DIR"] = dir.string();
#if defined(_WIN32)
  const char* null_device = "NUL";
#else
  const char* null_device = "/dev/null";
#endif
  tests_support::process_options options{
      std::move(arguments), std::move(variables),
      discard_output ? std::optional<std::string>(null_device) : std::nullopt};
#if defined(_WIN32)
  (void)signal;  // no signals here
#else
  options.output_folder = dir.string();
  // A hang guard, not a time limit: a run that has not ended by then never will.
  options.time_limit_seconds = 60;
  if (signal != 0) {
    options.signal_when_exists = (dir / "ready").string();
    options.signal = signal;
  }
#endif
  run_result run{tests_support::run_process(blackbox::program_path(program), options), false};
  run.hung = run.result.timed_out;
  return run;
}

#if !defined(_WIN32)

using tests_support::file_text;

// Signal 0 sends nothing and only asks whether the pid can be signalled. That still succeeds for a
// zombie, so the state in /proc has the last word.
bool is_alive(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    return false;
  }
  // A zombie is dead; it waits for a parent (perhaps an init that does not reap) to collect it.
  const std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the name in parentheses, which may itself hold a ')', hence the
  // search from the end. In "12 (sh) Z 1" name_end is 6 and the letter is at 8. Text that is too
  // short or has no ')' leaves the process counted as alive.
  const std::size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || stat.size() < name_end + 3 || stat[name_end + 2] != 'Z';
}

/// The processes that the fixture recorded in `dir`/pids and that are still alive after a
/// moment's grace (a process killed with SIGKILL may take a moment to go).
std::vector<long> survivors(const fs::path& dir) {
  std::vector<long> pids;
  std::istringstream lines(file_text(dir / "pids"));
  for (long pid = 0; lines >> pid;) {
    pids.push_back(pid);
  }
  std::vector<long> alive;
  // Looks up to 500 times, 20 ms apart, so a process has about 10 seconds to go. The list is built
  // afresh at each look and the last one is returned. Without recorded pids the result is empty at
  // once, which by itself proves nothing.
  for (int look = 0; look < 500; ++look) {
    alive.clear();
    for (const long pid : pids) {
      if (is_alive(pid)) {
        alive.push_back(pid);
      }
    }
    if (alive.empty()) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return alive;
}

/// Kills what a check found alive, so that a failing case leaves nothing for the next.
std::string survivors_report(const std::vector<long>& alive) {
  // Each pid gets a space in front, as in " 41 42", so the callers' text can end in a colon.
  std::string text;
  for (const long pid : alive) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    text += " " + std::to_string(pid);
  }
  return text;
}

std::size_t recorded_pids(const fs::path& dir) {
  std::istringstream lines(file_text(dir / "pids"));
  std::size_t count = 0;
  for (long pid = 0; lines >> pid;) {
    ++count;
  }
  return count;
}

#endif

}  // namespace

HARNESS_TEST(a_test_that_floods_its_output_is_killed_at_its_deadline) {
  // The flood is as fast as the harness reads it, so that its pipe is never empty; the report,
  // which holds all of it, goes nowhere, and the log file says how the test ended.
  const fs::path dir = fresh_dir("flood");
  const fs::path log = dir / "log.txt";
  // The last argument discards standard output, so described shows an empty stdout here and the
  // log file carries the evidence.
  const run_result run = run_guarded({"--exact", "floods_its_output", "--logfile", log.string()},
                                     {{"HARNESS_TEST_TIMEOUT", "1"}}, dir, 0, true);
  std::string logged;
  {
    std::ifstream in(log, std::ios::binary);  // closed before the folder is removed
    std::stringstream content;
    content << in.rdbuf();
    logged = content.str();
  }
  // The log is compared as a whole, so a second line or a missing line break fails the case too.
  harness::check(!run.hung && run.result.exit_status == 101 &&
                     logged ==
                         "failed: killed after running over HARNESS_TEST_TIMEOUT (1 s) "
                         "floods_its_output\n",
                 [&] { return described(run) + "\nlog file: " + harness::quoted(logged); });
  fs::remove_all(dir);
}

HARNESS_TEST(a_harness_program_started_by_a_test_runs_its_own_tests) {
  // The child's role must not reach the program, which would otherwise look for a test of that
  // name and end with 101.
  const fs::path dir = fresh_dir("nested");
  const environment nested = {{"HYGIENE_NESTED", blackbox::program_path("fixture_passing")},
                              {"HARNESS_BOOTSTRAP", "1"}};
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--exact", "runs_a_harness_program"},
           {z, "--isolate", "--exact", "runs_a_harness_program"}}) {
    const run_result run = run_guarded(arguments, nested, dir);
    harness::check(!run.hung && run.result.exit_status == 0 &&
                       contains(run.result.standard_output, "test runs_a_harness_program ... ok\n"),
                   [&] { return described(run); });
  }
  fs::remove_all(dir);
}

#if !defined(_WIN32)

struct survivor_case {
  // Also names the case's directory through fresh_dir, so the rows need distinct labels.
  std::string label;
  std::string test;
  environment variables;
  int exit_status;
  std::string result_line;
};

const std::vector<survivor_case> survivor_cases = {
    // After its test returned, a process that keeps writing to the test's output.
    {"writer", "leaves_a_writer_behind", {}, 0, "test leaves_a_writer_behind ... ok\n"},
    {"sleepers", "leaves_sleepers_behind", {}, 0, "test leaves_sleepers_behind ... ok\n"},
    {"sleepers_of_a_killed_test",
     "starts_sleepers_and_hangs",
     {{"HARNESS_TEST_TIMEOUT", "1"}},
     101,
     "test starts_sleepers_and_hangs ... FAILED (time limit exceeded)\n"},
};

HARNESS_TABLE_TEST(nothing_a_test_started_outlives_it, survivor_cases) {
  const fs::path dir = fresh_dir(row.label);
  const run_result run = run_guarded({"--exact", row.test}, row.variables, dir);
  const auto alive = survivors(dir);
  harness::check(!run.hung && run.result.exit_status == row.exit_status &&
                     contains(run.result.standard_output, row.result_line),
                 [&] { return described(run); });
  // Without a recorded pid the next check would pass while proving nothing.
  harness::check(recorded_pids(dir) > 0, "the fixture recorded no process");
  harness::check(alive.empty(), [&] {
    return "processes started by the test outlived the run:" + survivors_report(alive);
  });
  fs::remove_all(dir);
}

struct interrupt_case {
  std::string label;
  int signal;
  bool isolated;
  std::string cause;
  /// HARNESS_REUSE_THREADS: the worker stuck in the test is left behind, as a test's own thread is.
  bool reuse_threads;
};

const std::vector<interrupt_case> interrupt_cases = {
    {"sigint", SIGINT, true, "killed when the run was interrupted by SIGINT", false},
    {"sigterm", SIGTERM, true, "killed when the run was interrupted by SIGTERM", false},
    {"sighup", SIGHUP, true, "killed when the run was interrupted by SIGHUP", false},
    {"sigint_in_process", SIGINT, false,
     "the run was interrupted by SIGINT before the test finished", false},
    {"sigint_in_process_reused_threads", SIGINT, false,
     "the run was interrupted by SIGINT before the test finished", true},
};

HARNESS_TABLE_TEST(an_interrupted_run_reports_what_completed_and_fails, interrupt_cases) {
  const fs::path dir = fresh_dir("interrupt_" + row.label);
  environment variables;
  if (!row.isolated) {
    variables["FIXTURE_IN_PROCESS_DEFAULT"] = "1";
  }
  if (row.reuse_threads) {
    variables["HARNESS_REUSE_THREADS"] = "1";
  }
  const std::string interrupted = "starts_sleepers_and_waits_for_an_interrupt";
  const run_result run = run_guarded({"--test-threads=1", "--exact", "passes_first", interrupted},
                                     variables, dir, row.signal);
  const auto alive = survivors(dir);
  const std::string& out = run.result.standard_output;
  harness::check(
      !run.hung && run.result.exit_status == 101 && contains(out, "test passes_first ... ok\n") &&
          contains(out, "test " + interrupted + " ... FAILED\n") &&
          contains(out, "---- " + interrupted + " stdout ----\nnote: " + row.cause + "\n") &&
          contains(out, "test result: FAILED. 1 passed; 1 failed;") &&
          contains(run.result.standard_error, "error: the run was interrupted by "),
      [&] { return described(run); });
  if (row.isolated) {
    harness::check(alive.empty(), [&] {
      return "processes started by the test outlived the run:" + survivors_report(alive);
    });
  } else {
    (void)survivors_report(alive);  // in process nothing kills them: the case cleans up
  }
  fs::remove_all(dir);
}

HARNESS_TEST(nothing_the_run_forks_its_children_from_outlives_it) {
  // records_its_parent records the process its child came from; the run's own end is waited for.
  for (const std::string threads : {"--test-threads=1", "--test-threads=4"}) {
    const fs::path dir = fresh_dir("forking_parent");
    const run_result run = run_guarded(
        {threads, "--exact", "records_its_parent", "passes_first", "leaves_sleepers_behind"}, {},
        dir);
    const auto alive = survivors(dir);
    harness::check(!run.hung && run.result.exit_status == 0 &&
                       contains(run.result.standard_output, "test records_its_parent ... ok\n"),
                   [&] { return described(run); });
    harness::check(recorded_pids(dir) > 1, "the fixture recorded no parent");
    harness::check(alive.empty(), [&] {
      return "processes of the run outlived it (" + threads + "):" + survivors_report(alive);
    });
    fs::remove_all(dir);
  }
}

#if defined(__linux__)
HARNESS_TEST(a_run_killed_outright_takes_its_test_processes_with_it) {
  // SIGKILL leaves the run no time to kill anything: the system ends the rest with it.
  const fs::path dir = fresh_dir("killed_run");
  const run_result run =
      run_guarded({"--exact", "waits_to_be_killed_with_the_run"}, {}, dir, SIGKILL);
  const auto alive = survivors(dir);
  harness::check(!run.hung && run.result.signal == SIGKILL, [&] { return described(run); });
  harness::check_eq(recorded_pids(dir), std::size_t{2}, "processes the fixture recorded");
  harness::check(alive.empty(), [&] {
    return "processes of the killed run outlived it:" + survivors_report(alive);
  });
  fs::remove_all(dir);
}
#endif

struct state_case {
  std::string label;
  bool isolated;
};

const std::vector<state_case> state_cases = {{"isolated", true}, {"in_process", false}};

HARNESS_TABLE_TEST(process_wide_state_a_test_changes_stays_in_its_process, state_cases) {
  // An environment variable, the working directory and a global: each isolated test starts from
  // the state before the run, while in process the next test sees the change (which shows that
  // the check can tell).
  const fs::path dir = fresh_dir("state_" + row.label);
  environment variables;
  if (!row.isolated) {
    variables["FIXTURE_IN_PROCESS_DEFAULT"] = "1";
  }
  const run_result run =
      run_guarded({"--test-threads=1", "--exact", "changes_process_state", "sees_process_state"},
                  variables, dir);
  harness::check(!run.hung && run.result.exit_status == 0, [&] { return described(run); });
  std::vector<std::string> lines;
  std::istringstream text(file_text(dir / "state"));
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  harness::check_eq(lines.size(), std::size_t{3}, "lines in the state file");
  if (lines.size() == 3) {
    harness::check(lines[0] != lines[1], "the test changed nothing: " + lines[0]);
    harness::check_eq(lines[2], row.isolated ? lines[0] : lines[1], "what the next test saw");
  }
  fs::remove_all(dir);
}

HARNESS_TEST(what_main_left_in_std_cout_is_written_once_not_by_every_isolated_test) {
  // Each test's process is a copy of the run's: a line left in std::cout's own buffer must not
  // reach the captured output of every test (shown here for passing tests), only the run's own.
  const fs::path dir = fresh_dir("unflushed_cout");
  const run_result run = run_guarded(
      {"--test-threads=2", "--show-output", "--exact", "passes_first", "sees_process_state"},
      {{"FIXTURE_UNFLUSHED_COUT", "1"}}, dir);
  harness::check(!run.hung && run.result.exit_status == 0, [&] { return described(run); });
  const std::string& out = run.result.standard_output;
  const std::string line = "written by main before the run";
  std::size_t count = 0;
  for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
    ++count;
  }
  harness::check(count == 1, [&] {
    return "the line was written " + std::to_string(count) + " times:\n" + out;
  });
  fs::remove_all(dir);
}

HARNESS_TEST(a_test_that_corrupts_the_heap_fails_alone_and_the_run_goes_on) {
  // The allocator aborts inside malloc(), with its lock held: the child is reported as crashed
  // and the next test gets a process with a heap of its own.
  const fs::path dir = fresh_dir("heap");
  const std::string crashed = "corrupts_the_heap_and_allocates";
  for (const std::string threads : {"--test-threads=1", "--test-threads=2"}) {
    const run_result run =
        run_guarded({threads, "--exact", crashed, "passes_first", "sees_process_state"},
                    {{"HARNESS_TEST_TIMEOUT", "30"}}, dir);
    const std::string& out = run.result.standard_output;
    harness::check(!run.hung && run.result.exit_status == 101 &&
                       contains(out, "test " + crashed + " ... FAILED\n") &&
                       contains(out, "---- " + crashed + " stdout ----\n") &&
                       (contains(out, "\nnote: terminated by signal ") ||
                        contains(out, "\nnote: exited with status ")) &&
                       contains(out, "test passes_first ... ok\n") &&
                       contains(out, "test sees_process_state ... ok\n") &&
                       contains(out, "test result: FAILED. 2 passed; 1 failed;"),
                   [&] { return described(run); });
  }
  fs::remove_all(dir);
}

struct channel_case {
  std::string label;
  std::string test;
  std::string result_line;
  std::string note;
};

// The forging rows end their process by an abort and by an exit with status 0. Both must be
// reported as failed, so neither a written record nor a zero status is enough for a pass.
const std::vector<channel_case> channel_cases = {
    {"reused_fd_3", "closes_fd_3_and_opens_a_file", "test closes_fd_3_and_opens_a_file ... ok\n",
     ""},
    {"record_then_abort", "forges_a_passing_record_and_aborts",
     "test forges_a_passing_record_and_aborts ... FAILED\n",
     "note: terminated by signal 6 (SIGABRT)\n"},
    {"record_then_exit", "forges_a_passing_record_and_exits",
     "test forges_a_passing_record_and_exits ... FAILED\n",
     "note: exited with status 0 before the test finished\n"},
};

HARNESS_TABLE_TEST(the_result_channel_is_the_harness_s_alone, channel_cases) {
  const fs::path dir = fresh_dir("channel_" + row.label);
  const run_result run = run_guarded({"--exact", row.test}, {}, dir);
  const std::string& out = run.result.standard_output;
  // The expected status follows from the note: reused_fd_3 has none and expects 0,
  // record_then_abort has one and expects 101.
  harness::check(!run.hung && run.result.exit_status == (row.note.empty() ? 0 : 101) &&
                     contains(out, row.result_line) && contains(out, row.note),
                 [&] { return described(run); });
  // Applies only where the test left this file. The whole content is compared, so anything else
  // written through the reused descriptor would show.
  if (fs::exists(dir / "opened")) {
    harness::check_eq(file_text(dir / "opened"), std::string("written by the test\n"),
                      "the file the test opened");
  }
  fs::remove_all(dir);
}

HARNESS_TEST(an_isolated_test_cannot_write_into_the_report_files) {
  // The forging test writes to every descriptor it has: an inherited report file would take it.
  const fs::path dir = fresh_dir("report_files");
  const fs::path log = dir / "run.log";
  const fs::path junit = dir / "junit.xml";
  const run_result run =
      run_guarded({"--exact", "forges_a_passing_record_and_exits", "--logfile", log.string()},
                  {{"XML_OUTPUT_FILE", junit.string()}}, dir);
  harness::check(!run.hung && run.result.exit_status == 101, [&] { return described(run); });
  for (const auto& file : {log, junit}) {
    const std::string text = file_text(file);
    harness::check(!text.empty() && !contains(text, "harness-result"),
                   file.string() + " holds what the test wrote:\n" + text);
  }
  fs::remove_all(dir);
}

// An ignored SIGPIPE is inherited across exec, and a writer such as yes would then get a write
// error instead of being ended by the signal when its reader leaves. The case runs once with the
// default and once with FIXTURE_IN_PROCESS_DEFAULT set.
HARNESS_TEST(processes_started_by_tests_do_not_ignore_broken_pipes) {
  const fs::path dir = fresh_dir("sigpipe");
  for (const auto& variables :
       std::vector<environment>{{}, {{"FIXTURE_IN_PROCESS_DEFAULT", "1"}}}) {
    const run_result run = run_guarded({"--exact", "runs_yes_into_head"}, variables, dir);
    harness::check(!run.hung && run.result.exit_status == 0 &&
                       contains(run.result.standard_output, "test runs_yes_into_head ... ok\n"),
                   [&] { return described(run); });
  }
  fs::remove_all(dir);
}

#endif

HARNESS_TEST(an_isolated_run_writes_the_backtrace_note_once) {
  // As a run in process does, whatever the number of failing tests and of children at once.
  const std::string note = "note: run with `HARNESS_BACKTRACE=1` environment variable";
  for (const std::string threads : {"--test-threads=1", "--test-threads=4"}) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{threads}, {threads, z, "--isolate"}}) {
      const auto result = tests_support::run_process(blackbox::program_path("fixture_mixed_output"),
                                                     {arguments, {{"HARNESS_BOOTSTRAP", "1"}}, {}});
      std::size_t notes = 0;
      for (std::size_t at = result.standard_output.find(note); at != std::string::npos;
           at = result.standard_output.find(note, at + 1)) {
        ++notes;
      }
      harness::check_eq(notes, 1, [&] {
        std::string shown;
        for (const std::string& argument : arguments) {
          shown += argument + " ";
        }
        return "notes in the report of fixture_mixed_output " + shown + ":\n" +
               result.standard_output;
      }());
    }
  }
}
