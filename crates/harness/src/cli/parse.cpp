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

command_line_error error(std::string message) {
  return command_line_error{std::move(message)};
}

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

std::optional<command_line_error> record(scanned_arguments& scanned, const option_spec& entry,
                                         std::string_view written, std::string value) {
  std::vector<std::string>& seen = scanned.occurrences[index_of(entry.id)];
  if (!seen.empty() && !entry.repeatable) {
    return error("Option " + quoted_name(written) + " given more than once");
  }
  seen.push_back(std::move(value));
  return std::nullopt;
}

// A value-taking option without "=VALUE" takes the next argument whatever it looks like, so that
// `--skip -x` skips "-x".
std::variant<std::string, command_line_error> next_argument(const std::vector<std::string>& args,
                                                            std::size_t& index,
                                                            std::string_view written) {
  if (index + 1 >= args.size()) {
    return error("Argument to option " + quoted_name(written) + " missing");
  }
  ++index;
  return args[index];
}

// "--name", "--name=VALUE" or "--name VALUE".
std::optional<command_line_error> scan_long(const std::vector<std::string>& args,
                                            std::size_t& index, scanned_arguments& scanned) {
  const std::string_view body = std::string_view(args[index]).substr(2);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const option_spec* entry = find_long(name);
  if (entry == nullptr) {
    return error("Unrecognized option: " + quoted_name(name));
  }
  if (entry->value_name.empty()) {
    if (equals != std::string_view::npos) {
      return error("Option " + quoted_name(name) + " does not take an argument");
    }
    return record(scanned, *entry, name, "");
  }
  if (equals != std::string_view::npos) {
    return record(scanned, *entry, name, std::string(body.substr(equals + 1)));
  }
  auto value = next_argument(args, index, name);
  if (auto* failure = std::get_if<command_line_error>(&value)) {
    return std::move(*failure);
  }
  return record(scanned, *entry, name, std::get<std::string>(std::move(value)));
}

// "-q", "-ZVALUE", "-Z VALUE", or flags grouped as in "-qh"; the first option that takes a value
// takes the rest of the group, or the next argument when nothing is left.
std::optional<command_line_error> scan_short(const std::vector<std::string>& args,
                                             std::size_t& index, scanned_arguments& scanned) {
  const std::string_view group = args[index];
  for (std::size_t position = 1; position < group.size(); ++position) {
    const option_spec* entry = find_short(group[position]);
    if (entry == nullptr) {
      return error(
          "Unrecognized option: " +
          quoted_name(group.substr(position, text::next_sequence(group.substr(position)).length)));
    }
    const std::string_view name = group.substr(position, 1);
    if (entry->value_name.empty()) {
      if (auto failure = record(scanned, *entry, name, "")) {
        return failure;
      }
      continue;
    }
    if (position + 1 < group.size()) {
      return record(scanned, *entry, name, std::string(group.substr(position + 1)));
    }
    auto value = next_argument(args, index, name);
    if (auto* failure = std::get_if<command_line_error>(&value)) {
      return std::move(*failure);
    }
    return record(scanned, *entry, name, std::get<std::string>(std::move(value)));
  }
  return std::nullopt;
}

std::variant<scanned_arguments, command_line_error> scan(const std::vector<std::string>& args) {
  scanned_arguments scanned;
  bool options_ended = false;
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string& arg = args[index];
    std::optional<command_line_error> failure;
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      scanned.filters.push_back(arg);  // a lone "-" is a filter too
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-') {
      failure = scan_long(args, index, scanned);
    } else {
      failure = scan_short(args, index, scanned);
    }
    if (failure) {
      return std::move(*failure);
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

std::variant<std::size_t, command_line_error> thread_count(std::string_view text) {
  const auto parsed = parse_decimal(text);
  if (const auto* reason = std::get_if<number_error>(&parsed)) {
    return error(
        "argument for --test-threads must be a number > 0 (error: " + number_reason(*reason) + ")");
  }
  const std::uint64_t count = std::get<std::uint64_t>(parsed);
  if (count == 0) {
    return error("argument for --test-threads must not be 0");
  }
  if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
    if (count > static_cast<std::uint64_t>(static_cast<std::size_t>(-1))) {
      return error("argument for --test-threads must be a number > 0 (error: " +
                   number_reason(number_error::too_large) + ")");
    }
  }
  return static_cast<std::size_t>(count);
}

std::variant<color_mode, command_line_error> color_choice(std::string_view text) {
  if (text == "auto") {
    return color_mode::automatic;
  }
  if (text == "always") {
    return color_mode::always;
  }
  if (text == "never") {
    return color_mode::never;
  }
  return error("argument for --color must be auto, always, or never (was " + std::string(text) +
               ")");
}

std::variant<report_format, command_line_error> format_choice(std::string_view text,
                                                              bool unstable_options) {
  if (text == "pretty") {
    return report_format::pretty;
  }
  if (text == "terse") {
    return report_format::terse;
  }
  if (text != "json" && text != "junit") {
    return error("argument for --format must be pretty, terse, json or junit (was " +
                 std::string(text) + ")");
  }
  if (!unstable_options) {
    return error(needs_unstable_options("the \"" + std::string(text) + "\" format"));
  }
  return text == "json" ? report_format::json : report_format::junit;
}

std::variant<std::uint64_t, command_line_error> seed_value(std::string_view text) {
  const auto parsed = parse_decimal(text);
  if (const auto* reason = std::get_if<number_error>(&parsed)) {
    return error("argument for --shuffle-seed must be a number (error: " + number_reason(*reason) +
                 ")");
  }
  return std::get<std::uint64_t>(parsed);
}

std::variant<options, command_line_error> interpret(scanned_arguments scanned,
                                                    const option_gates& gates) {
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
      return error("the option `Z` is only accepted by development builds of the harness");
    }
    if (value(option_id::unstable) != "unstable-options") {
      return error("Unrecognized option to `Z`");
    }
    opts.unstable_options = true;
  }
  const bool gated_allowed = opts.unstable_options || gates.gated_options_stable;
  if (!gated_allowed) {
    for (const option_spec& entry : option_table) {
      if (entry.gated && given(entry.id)) {
        return error(needs_unstable_options("the option \"" + std::string(entry.long_name) + "\""));
      }
    }
  }
  if (given(option_id::include_ignored) && given(option_id::ignored)) {
    return error("the options --include-ignored and --ignored are mutually exclusive");
  }

  if (given(option_id::test_threads)) {
    auto count = thread_count(value(option_id::test_threads));
    if (auto* failure = std::get_if<command_line_error>(&count)) {
      return std::move(*failure);
    }
    opts.test_threads = std::get<std::size_t>(count);
  }
  if (given(option_id::color)) {
    auto mode = color_choice(value(option_id::color));
    if (auto* failure = std::get_if<command_line_error>(&mode)) {
      return std::move(*failure);
    }
    opts.color = std::get<color_mode>(mode);
  }
  if (given(option_id::format)) {
    auto format = format_choice(value(option_id::format), gated_allowed);
    if (auto* failure = std::get_if<command_line_error>(&format)) {
      return std::move(*failure);
    }
    opts.format = std::get<report_format>(format);
  }
  if (given(option_id::shuffle_seed)) {
    auto seed = seed_value(value(option_id::shuffle_seed));
    if (auto* failure = std::get_if<command_line_error>(&seed)) {
      return std::move(*failure);
    }
    opts.shuffle_seed = std::get<std::uint64_t>(seed);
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

std::variant<options, command_line_error> parse_command_line(const std::vector<std::string>& args,
                                                             const option_gates& gates) {
  auto scanned = scan(args);
  if (auto* failure = std::get_if<command_line_error>(&scanned)) {
    return std::move(*failure);
  }
  return interpret(std::get<scanned_arguments>(std::move(scanned)), gates);
}

}  // namespace harness::impl
