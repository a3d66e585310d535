#include "events/outcome_rules.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "text/escape.hpp"
#include "text/numbers.hpp"

// JSON Lines: one object per event, each on its own line, written as the event arrives so that a
// reader can follow a run live and keeps every line written before a crash.
namespace harness::impl {

namespace {

std::string name_field(const test_descriptor* test) {
  return ",\"name\":" + text::json_string(test->name);
}

// After retries: ,"tries":N[,"flaky":true],"failed_tries":[{"message":M,"stdout":S},...], the
// message being what failed the try.
std::string tries_fields(const test_record& record) {
  if (record.failed_tries.empty()) {
    return {};
  }
  std::string text = ",\"tries\":" + std::to_string(record.failed_tries.size() + 1);
  if (record.result == outcome::passed) {
    text += ",\"flaky\":true";
  }
  text += ",\"failed_tries\":[";
  for (std::size_t i = 0; i < record.failed_tries.size(); ++i) {
    const test_record& earlier = record.failed_tries[i];
    const std::string& message =
        earlier.failure_message.empty() ? earlier.message : earlier.failure_message;
    text += std::string(i == 0 ? "" : ",") + "{\"message\":" + text::json_string(message) +
            ",\"stdout\":" + text::json_string(earlier.output) + '}';
  }
  return text + ']';
}

// {"type":"test","name":N,"event":"ok"|"failed"|"ignored"[,"reason":"time limit exceeded"]
//  [,"stdout":S][,"message":M][,"exec_time":SECONDS][tries fields]}
std::string finished_line(const test_record& record, const run_plan& plan) {
  std::string line = "{\"type\":\"test\"" + name_field(record.test) + ",\"event\":\"";
  line += outcome_word(record.result);
  line += '"';
  if (record.result == outcome::time_limit_failed) {
    line += ",\"reason\":\"time limit exceeded\"";
  }
  if (output_shown(record.result, plan.show_output) && !record.output.empty()) {
    line += ",\"stdout\":" + text::json_string(record.output);
  }
  if (!record.message.empty()) {
    line += ",\"message\":" + text::json_string(record.message);
  }
  if (plan.report_time && record.result != outcome::ignored) {
    line += ",\"exec_time\":" + text::decimal_seconds(record.duration);
  }
  line += tries_fields(record);
  return line + "}\n";
}

}  // namespace

void json_reporter::handle(const event& e, std::string& out) {
  if (const auto* listed = std::get_if<tests_listed>(&e)) {
    out += json_listing_text(listed->tests);
  } else if (const auto* started = std::get_if<run_started>(&e)) {
    filtered_out = started->filtered_out;
    out += "{\"type\":\"suite\",\"event\":\"started\",\"test_count\":" +
           std::to_string(started->test_count);
    if (started->shuffle_seed) {
      out += ",\"shuffle_seed\":" + std::to_string(*started->shuffle_seed);
    }
    out += "}\n";
  } else if (const auto* test = std::get_if<test_started>(&e)) {
    out += "{\"type\":\"test\",\"event\":\"started\"" + name_field(test->test) + "}\n";
  } else if (const auto* warning = std::get_if<test_long_running>(&e)) {
    // A warning only: the test keeps running and gets its outcome line later.
    out += "{\"type\":\"test\",\"event\":\"timeout\"" + name_field(warning->test) + "}\n";
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    const outcome result = finished->record.result;
    passed += result == outcome::passed ? 1 : 0;
    failed += is_failure(result) ? 1 : 0;
    ignored += result == outcome::ignored ? 1 : 0;
    out += finished_line(finished->record, *plan);
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    handle_crash(*this, *crashed, out);
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    out += "{\"type\":\"suite\",\"event\":\"";
    out += done->failed == 0 ? "ok" : "failed";
    out += "\",\"passed\":" + std::to_string(done->passed) +
           ",\"failed\":" + std::to_string(done->failed) +
           ",\"ignored\":" + std::to_string(done->ignored) +
           ",\"measured\":" + std::to_string(done->measured) +
           ",\"filtered_out\":" + std::to_string(done->filtered_out) +
           ",\"exec_time\":" + text::decimal_seconds(done->elapsed) + "}\n";
  }
}

// The lines written before the end stay; each blamed test gets its failed line, as a failed test
// with output and a message has, and the suite its failed line.
void json_reporter::cut_short(const cut_short_run& run, text::sink out) {
  for (const test_crashed& crashed : run.blamed) {
    out.put("{\"type\":\"test\",\"name\":");
    text::put_json_string(crashed.test->name, out);
    out.put(",\"event\":\"failed\"");
    if (!crashed.output.empty()) {
      // One string from several pieces: each is escaped on its own, inside one pair of quotes.
      out.put(",\"stdout\":\"");
      for_each_output_piece(crashed.output, [&](std::string_view piece) {
        text::put_json_string_content(piece, out);
      });
      out.put("\"");
    }
    out.put(",\"message\":");
    text::put_json_string(crash_cause(crashed), out);
    out.put("}\n");
  }
  text::number_buffer number;
  out.put("{\"type\":\"suite\",\"event\":\"failed\",\"passed\":");
  out.put(text::decimal_text(number, passed));
  out.put(",\"failed\":");
  out.put(text::decimal_text(number, failed + run.blamed.size()));
  out.put(",\"ignored\":");
  out.put(text::decimal_text(number, ignored));
  out.put(",\"measured\":0,\"filtered_out\":");
  out.put(text::decimal_text(number, filtered_out));
  out.put(",\"exec_time\":");
  out.put(text::decimal_seconds_text(number, run.elapsed));
  out.put("}\n");
}

}  // namespace harness::impl
