// The command line in two passes. The first pass only reads the syntax, argument by argument, and
// stops at the first problem. The second judges what was given, in a fixed order:
//   1. -h/--help: print the usage text, whatever else was given;
//   2. -Z: allowed only in development builds (HARNESS_BOOTSTRAP set), and only as
//      -Z unstable-options;
//   3. gated options without -Z unstable-options, in the order of the usage text, unless the
//      program declared them stable;
//   4. --include-ignored together with --ignored;
//   5. option values in the order of the usage text: --test-threads, --color, --format (including
//      its gated formats), --shuffle-seed.
// -Z is judged before the gated options so that a missing HARNESS_BOOTSTRAP is reported as such
// rather than as a missing -Z.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/number.hpp"
#include "cli/option_table.hpp"
#include "cli/parse.hpp"
#include "text/utf8.hpp"

namespace harness::impl {

namespace {

std::string quoted_name(std::string_view written) {
  return "'" + std::string(written) + "'";
}

const option_spec* find_long(std::string_view name) {
  for (const option_spec& entry : option_table) {
    if (!entry.long_name.empty() && entry.long_name == name) {
      return &entry;
    }
  }
  return nullptr;
}

const option_spec* find_short(char name) {
  for (const option_spec& entry : option_table) {
    if (entry.short_name != '\0' && entry.short_name == name) {
      return &entry;
    }
  }
  return nullptr;
}

/// What the arguments say before any value is judged: the filters and, for each option, the value
/// of each occurrence (an empty string for a flag).
struct scanned_arguments {
  std::vector<std::string> filters;
  std::array<std::vector<std::string>, option_count> occurrences;

  [[nodiscard]] bool given(option_id id) const { return !occurrences[index_of(id)].empty(); }
  [[nodiscard]] const std::string& value(option_id id) const {
    return occurrences[index_of(id)].front();
  }
};

result<void> record(scanned_arguments& scanned, const option_spec& entry, std::string_view written,
                    std::string value) {
  std::vector<std::string>& seen = scanned.occurrences[index_of(entry.id)];
  if (!seen.empty() && !entry.repeatable) {
    return plain_error("Option " + quoted_name(written) + " given more than once");
  }
  seen.push_back(std::move(value));
  return {};
}

// A value-taking option without "=VALUE" takes the next argument whatever it looks like, so that
// `--skip -x` skips "-x".
result<std::string> next_argument(const std::vector<std::string>& args, std::size_t& index,
                                  std::string_view written) {
  if (index + 1 >= args.size()) {
    return plain_error("Argument to option " + quoted_name(written) + " missing");
  }
  ++index;
  return args[index];
}

// "--name", "--name=VALUE" or "--name VALUE".
result<void> scan_long(const std::vector<std::string>& args, std::size_t& index,
                       scanned_arguments& scanned) {
  const std::string_view body = std::string_view(args[index]).substr(2);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const option_spec* entry = find_long(name);
  if (entry == nullptr) {
    return plain_error("Unrecognized option: " + quoted_name(name));
  }
  if (entry->value_name.empty()) {
    if (equals != std::string_view::npos) {
      return plain_error("Option " + quoted_name(name) + " does not take an argument");
    }
    return record(scanned, *entry, name, "");
  }
  if (equals != std::string_view::npos) {
    return record(scanned, *entry, name, std::string(body.substr(equals + 1)));
  }
  HARNESS_ASSIGN_OR_RETURN(std::string value, next_argument(args, index, name));
  return record(scanned, *entry, name, std::move(value));
}

// "-q", "-ZVALUE", "-Z VALUE", or flags grouped as in "-qh"; the first option that takes a value
// takes the rest of the group, or the next argument when nothing is left.
result<void> scan_short(const std::vector<std::string>& args, std::size_t& index,
                        scanned_arguments& scanned) {
  const std::string_view group = args[index];
  for (std::size_t position = 1; position < group.size(); ++position) {
    const option_spec* entry = find_short(group[position]);
    if (entry == nullptr) {
      return plain_error(
          "Unrecognized option: " +
          quoted_name(group.substr(position, text::next_sequence(group.substr(position)).length)));
    }
    const std::string_view name = group.substr(position, 1);
    if (entry->value_name.empty()) {
      HARNESS_TRY(record(scanned, *entry, name, ""));
      continue;
    }
    if (position + 1 < group.size()) {
      return record(scanned, *entry, name, std::string(group.substr(position + 1)));
    }
    HARNESS_ASSIGN_OR_RETURN(std::string value, next_argument(args, index, name));
    return record(scanned, *entry, name, std::move(value));
  }
  return {};
}

result<scanned_arguments> scan(const std::vector<std::string>& args) {
  scanned_arguments scanned;
  bool options_ended = false;
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      scanned.filters.push_back(arg);  // a lone "-" is a filter too
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-') {
      HARNESS_TRY(scan_long(args, index, scanned));
    } else {
      HARNESS_TRY(scan_short(args, index, scanned));
    }
  }
  return scanned;
}

std::string needs_unstable_options(const std::string& subject) {
  return subject +
         " is only accepted by development builds of the harness with -Z unstable-options";
}

std::string number_reason(number_error reason) {
  return std::string(describe(reason));
}

result<std::size_t> thread_count(std::string_view text) {
  const auto parsed = parse_decimal(text);
  if (const auto* reason = std::get_if<number_error>(&parsed)) {
    return plain_error(
        "argument for --test-threads must be a number > 0 (error: " + number_reason(*reason) + ")");
  }
  const std::uint64_t count = std::get<std::uint64_t>(parsed);
  if (count == 0) {
    return plain_error("argument for --test-threads must not be 0");
  }
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    if (count > static_cast<std::uint64_t>(static_cast<std::size_t>(-1))) {
      return plain_error("argument for --test-threads must be a number > 0 (error: " +
                         number_reason(number_error::too_large) + ")");
    }
  }
  return static_cast<std::size_t>(count);
}

result<colour_mode> colour_choice(std::string_view text) {
  if (text == "auto") {
    return colour_mode::automatic;
  }
  if (text == "always") {
    return colour_mode::always;
  }
  if (text == "never") {
    return colour_mode::never;
  }
  return plain_error("argument for --color must be auto, always, or never (was " +
                     std::string(text) + ")");
}

result<report_format> format_choice(std::string_view text, bool unstable_options) {
  if (text == "pretty") {
    return report_format::pretty;
  }
  if (text == "terse") {
    return report_format::terse;
  }
  if (text != "json" && text != "junit") {
    return plain_error("argument for --format must be pretty, terse, json or junit (was " +
                       std::string(text) + ")");
  }
  if (!unstable_options) {
    return plain_error(needs_unstable_options("the \"" + std::string(text) + "\" format"));
  }
  return text == "json" ? report_format::json : report_format::junit;
}

result<std::uint64_t> seed_value(std::string_view text) {
  const auto parsed = parse_decimal(text);
  if (const auto* reason = std::get_if<number_error>(&parsed)) {
    return plain_error(
        "argument for --shuffle-seed must be a number (error: " + number_reason(*reason) + ")");
  }
  return std::get<std::uint64_t>(parsed);
}

result<options> interpret(scanned_arguments scanned, const option_gates& gates) {
  const auto given = [&](option_id id) { return scanned.given(id); };
  const auto value = [&](option_id id) -> const std::string& { return scanned.value(id); };

  if (given(option_id::help)) {
    options help_only;
    help_only.help = true;
    return help_only;
  }

  options opts;
  if (given(option_id::unstable)) {
    if (!gates.development_build) {
      return plain_error("the option `Z` is only accepted by development builds of the harness");
    }
    if (value(option_id::unstable) != "unstable-options") {
      return plain_error("Unrecognized option to `Z`");
    }
    opts.unstable_options = true;
  }
  const bool gated_allowed = opts.unstable_options || gates.gated_options_stable;
  if (!gated_allowed) {
    for (const option_spec& entry : option_table) {
      if (entry.gated && given(entry.id)) {
        return plain_error(
            needs_unstable_options("the option \"" + std::string(entry.long_name) + "\""));
      }
    }
  }
  if (given(option_id::include_ignored) && given(option_id::ignored)) {
    return plain_error("the options --include-ignored and --ignored are mutually exclusive");
  }

  if (given(option_id::test_threads)) {
    HARNESS_ASSIGN_OR_RETURN(opts.test_threads, thread_count(value(option_id::test_threads)));
  }
  if (given(option_id::colour)) {
    HARNESS_ASSIGN_OR_RETURN(opts.colour, colour_choice(value(option_id::colour)));
  }
  if (given(option_id::format)) {
    HARNESS_ASSIGN_OR_RETURN(opts.format, format_choice(value(option_id::format), gated_allowed));
  }
  if (given(option_id::shuffle_seed)) {
    HARNESS_ASSIGN_OR_RETURN(opts.shuffle_seed, seed_value(value(option_id::shuffle_seed)));
  }

  opts.filters = std::move(scanned.filters);
  opts.skip = std::move(scanned.occurrences[index_of(option_id::skip)]);
  opts.exact = given(option_id::exact);
  if (given(option_id::include_ignored)) {
    opts.ignored = ignored_tests::include;
  } else if (given(option_id::ignored)) {
    opts.ignored = ignored_tests::only;
  }
  opts.bench = given(option_id::bench);
  opts.test = given(option_id::test);
  opts.list = given(option_id::list);
  if (given(option_id::logfile)) {
    opts.logfile = value(option_id::logfile);
  }
  opts.no_capture = given(option_id::no_capture) || given(option_id::nocapture);
  opts.quiet = given(option_id::quiet);
  opts.show_output = given(option_id::show_output);
  opts.force_run_in_process = given(option_id::force_run_in_process);
  opts.isolate = given(option_id::isolate);
  opts.exclude_should_fail = given(option_id::exclude_should_fail);
  opts.fail_fast = given(option_id::fail_fast);
  opts.report_time = given(option_id::report_time);
  opts.ensure_time = given(option_id::ensure_time);
  // `shuffle` means "this run shuffles"; a seed alone asks for that too.
  opts.shuffle = given(option_id::shuffle) || opts.shuffle_seed.has_value();
  return opts;
}

}  // namespace

result<options> parse_command_line(const std::vector<std::string>& args,
                                   const option_gates& gates) {
  HARNESS_ASSIGN_OR_RETURN(scanned_arguments scanned, scan(args));
  return interpret(std::move(scanned), gates);
}

}  // namespace harness::impl
