#include "events/outcome_rules.hpp"
#include "report/json_writer.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "report/test_view.hpp"

// JSON Lines: one object per event, each on its own line, written as the event arrives so that a
// reader can follow a run live and keeps every line written before a crash.
namespace harness::impl {

namespace {

// {"type":"test","name":N,"event":"ok"|"failed"|"ignored"[,"reason":"time limit exceeded"]
//  [,"stdout":S][,"message":M][,"exec_time":SECONDS][,"tries":N[,"flaky":true],
//  "failed_tries":[{"message":M,"stdout":S},...]]}; a test that cut the run short is a failed
// one, its cause the message. A failed try's message is what failed it.
void put_test_line(const test_view& test, const report_settings& settings, text::sink out) {
  json_object line(out);
  line.string("type", "test").string("name", test.test->name);
  line.string("event", outcome_word(test.result));
  if (test.result == outcome::time_limit_failed) {
    line.string("reason", "time limit exceeded");
  }
  if (output_shown(test.result, settings.show_output) && !test.output.empty()) {
    line.string_pieces("stdout", test.output);
  }
  if (!test.message.empty()) {
    line.string("message", test.message);
  }
  if (settings.report_time && test.result != outcome::ignored && test.duration) {
    line.seconds("exec_time", *test.duration);
  }
  if (!test.failed_tries.empty()) {
    line.number("tries", test.failed_tries.size() + 1);
    if (test.result == outcome::passed) {
      line.boolean("flaky", true);
    }
    line.objects(
        "failed_tries", test.failed_tries, [](const test_record& earlier, json_object& entry) {
          entry.string("message",
                       earlier.failure_message.empty() ? earlier.message : earlier.failure_message);
          entry.string("stdout", earlier.output);
        });
  }
  line.end();
  out.put("\n");
}

/// {"type":"test","event":EVENT,"name":N}
void put_test_event(std::string_view event_name, const test_descriptor& test, text::sink out) {
  json_object line(out);
  line.string("type", "test").string("event", event_name).string("name", test.name);
  line.end();
  out.put("\n");
}

}  // namespace

void json_reporter::on(const tests_listed& listed, text::sink out) {
  out.put(json_listing_text(listed.tests));
}

void json_reporter::on(const run_started& started, text::sink out) {
  filtered_out = started.filtered_out;
  json_object line(out);
  line.string("type", "suite").string("event", "started").number("test_count", started.test_count);
  if (started.shuffle_seed) {
    line.number("shuffle_seed", *started.shuffle_seed);
  }
  line.end();
  out.put("\n");
}

void json_reporter::on(const test_started& started, text::sink out) {
  put_test_event("started", *started.test, out);
}

void json_reporter::on(const test_long_running& warning, text::sink out) {
  // A warning only: the test keeps running and gets its outcome line later.
  put_test_event("timeout", *warning.test, out);
}

void json_reporter::on(const test_finished& finished, text::sink out) {
  const outcome result = finished.record.result;
  passed += result == outcome::passed ? 1 : 0;
  failed += is_failure(result) ? 1 : 0;
  ignored += result == outcome::ignored ? 1 : 0;
  put_test_line(view_of(finished.record), settings, out);
}

// The lines written before the end stay; each blamed test gets its failed line, and the suite its
// failed line.
void json_reporter::on(const cut_short_run& run, text::sink out) {
  for (const test_crashed& crashed : run.blamed) {
    put_test_line(view_of(crashed), settings, out);
  }
  json_object line(out);
  line.string("type", "suite").string("event", "failed");
  line.number("passed", passed).number("failed", failed + run.blamed.size());
  line.number("ignored", ignored).number("measured", 0).number("filtered_out", filtered_out);
  line.seconds("exec_time", run.elapsed);
  line.end();
  out.put("\n");
}

void json_reporter::on(const run_finished& done, text::sink out) {
  json_object line(out);
  line.string("type", "suite").string("event", done.failed == 0 ? "ok" : "failed");
  line.number("passed", done.passed).number("failed", done.failed).number("ignored", done.ignored);
  line.number("measured", done.measured).number("filtered_out", done.filtered_out);
  line.seconds("exec_time", done.elapsed);
  line.end();
  out.put("\n");
}

}  // namespace harness::impl
