#include "report/console_text.hpp"

#include <algorithm>
#include <cstdio>

namespace harness::impl {

std::string coloured(std::string_view word, colour c, bool enabled) {
  if (!enabled) {
    return std::string(word);
  }
  const char* start = c == colour::green ? "\x1b[32m" : c == colour::red ? "\x1b[31m" : "\x1b[33m";
  return start + std::string(word) + "\x1b[0m";
}

std::string header_text(const run_started& started) {
  std::string text = "\nrunning " + std::to_string(started.test_count) +
                     (started.test_count == 1 ? " test" : " tests");
  if (started.shuffle_seed) {
    text += " (shuffle seed: " + std::to_string(*started.shuffle_seed) + ")";
  }
  return text + '\n';
}

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return text;
}

std::string outcome_text(const test_record& record, const report_settings& settings) {
  std::string text;
  switch (record.result) {
    case outcome::passed:
      text = coloured("ok", colour::green, settings.color);
      break;
    case outcome::failed:
      text = coloured("FAILED", colour::red, settings.color);
      break;
    case outcome::time_limit_failed:
      text = coloured("FAILED (time limit exceeded)", colour::red, settings.color);
      break;
    case outcome::ignored:
      text = coloured("ignored", colour::yellow, settings.color);
      if (!record.message.empty()) {
        text += ", " + record.message;
      }
      break;
  }
  if (settings.report_time && record.result != outcome::ignored) {
    const std::string time = "<" + seconds_text(record.duration, 3) + "s>";
    const auto warn = settings.time_limits[static_cast<std::size_t>(record.test->kind)].warn;
    const bool slow = warn.count() > 0 && record.duration > warn;
    text += ' ' + coloured(time, colour::yellow, settings.color && slow);
  }
  return text;
}

std::string long_running_text(const test_long_running& warning, const report_settings& settings) {
  return "test " + std::string(warning.test->name) + " has been running for over " +
         std::to_string(settings.long_running_after.count() / 1000) + " seconds\n";
}

std::string results_section(std::string_view heading, const std::vector<test_record>& records) {
  std::string text = "\n" + std::string(heading) + ":\n";
  const bool any_output = std::any_of(records.begin(), records.end(),
                                      [](const test_record& r) { return !r.output.empty(); });
  if (any_output) {
    text += '\n';
    for (const test_record& record : records) {
      if (!record.output.empty()) {
        text += "---- " + std::string(record.test->name) + " stdout ----\n";
        text += valid_utf8(record.output);
        text += '\n';
      }
    }
  }
  text += "\n" + std::string(heading) + ":\n";
  std::vector<std::string_view> names;
  names.reserve(records.size());
  for (const test_record& record : records) {
    names.push_back(record.test->name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    text += "    " + std::string(name) + '\n';
  }
  return text;
}

std::string closing_text(const run_finished& finished, const report_settings& settings,
                         const std::vector<test_record>& successes,
                         const std::vector<test_record>& failures,
                         const std::vector<test_record>& time_failures) {
  std::string text;
  if (settings.show_output) {
    text += results_section("successes", successes);
  }
  if (!failures.empty()) {
    text += results_section("failures", failures);
  }
  if (!time_failures.empty()) {
    text += results_section("failures (time limit exceeded)", time_failures);
  }
  const bool ok = finished.failed == 0;
  text += "\ntest result: ";
  text += ok ? coloured("ok", colour::green, settings.color)
             : coloured("FAILED", colour::red, settings.color);
  text += ". " + std::to_string(finished.passed) + " passed; " + std::to_string(finished.failed) +
          " failed; " + std::to_string(finished.ignored) + " ignored; " +
          std::to_string(finished.measured) + " measured; " +
          std::to_string(finished.filtered_out) + " filtered out; finished in " +
          seconds_text(finished.elapsed, 2) + "s\n\n";
  return text;
}

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto byte_at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char lead = byte_at(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // A maximal valid prefix of a broken sequence is replaced by one U+FFFD.
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const unsigned char next = byte_at(i + valid);
      const unsigned char lo = valid == 1 ? low : 0x80;
      const unsigned char hi = valid == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        break;
      }
      ++valid;
    }
    if (length != 0 && valid == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      i += std::max<std::size_t>(valid, 1);
    }
  }
  return out;
}

}  // namespace harness::impl
