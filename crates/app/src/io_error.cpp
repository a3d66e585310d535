/*
 * Turns file-system errors into text, in a short form for messages and a full form that shows
 * every field. Both forms take the kind's name from one switch and the paths from one UTF-8
 * conversion, and only the full form escapes what it quotes. The exception thrown for a wrongly
 * accessed result builds its message once, from the short form, when it is constructed.
 */
#include <cstdio>
#include <string>
#include <string_view>

#include <brenvok/io_result.hpp>

namespace app::logging {

std::string_view to_string(io_error_kind kind) {
  // Without a default label, compilers that check switches can warn when a new enumerator has no
  // name here. The return after the switch serves values outside the enumeration. The views refer
  // to string literals and stay valid for the whole run.
  switch (kind) {
    case io_error_kind::not_found:
      return "not_found";
    case io_error_kind::permission_denied:
      return "permission_denied";
    case io_error_kind::already_exists:
      return "already_exists";
    case io_error_kind::not_a_directory:
      return "not_a_directory";
    case io_error_kind::is_a_directory:
      return "is_a_directory";
    case io_error_kind::directory_not_empty:
      return "directory_not_empty";
    case io_error_kind::read_only_filesystem:
      return "read_only_filesystem";
    case io_error_kind::storage_full:
      return "storage_full";
    case io_error_kind::file_too_large:
      return "file_too_large";
    case io_error_kind::too_many_open_files:
      return "too_many_open_files";
    case io_error_kind::crosses_devices:
      return "crosses_devices";
    case io_error_kind::filesystem_loop:
      return "filesystem_loop";
    case io_error_kind::resource_busy:
      return "resource_busy";
    case io_error_kind::invalid_input:
      return "invalid_input";
    case io_error_kind::invalid_data:
      return "invalid_data";
    case io_error_kind::invalid_filename:
      return "invalid_filename";
    case io_error_kind::interrupted:
      return "interrupted";
    case io_error_kind::write_zero:
      return "write_zero";
    case io_error_kind::unsupported:
      return "unsupported";
    case io_error_kind::other:
      return "other";
  }
  return "other";
}

namespace {

/// A path as UTF-8 text, in its native form (the separators as the caller wrote them).
std::string path_text(const std::filesystem::path& path) {
  try {
    // u8string yields char8_t units, which std::string does not accept directly, so the bytes are
    // copied one by one.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return "<a path that is not valid Unicode>";  // Windows names may hold lone surrogates
  }
}

}  // namespace

std::string describe(const io_error& error) {
  std::string where = error.operation;
  // The first path follows the step after a space, or starts the text when there is no step; later
  // paths follow an arrow. Step "rename" with paths a and b gives "rename a → b".
  for (std::size_t i = 0; i < error.paths.size(); ++i) {
    where += i == 0 ? (where.empty() ? "" : " ") : " \xE2\x86\x92 ";
    where += path_text(error.paths[i]);
  }
  // With neither step nor paths the colon is dropped too, and the text starts with the message.
  std::string text = where.empty() ? std::string() : where + ": ";
  text += error.message;
  text += " (kind: ";
  text += to_string(error.kind);
  if (error.os_code) {
    text += ", os error ";
    text += std::to_string(*error.os_code);
  }
  text += ')';
  return text;
}

namespace {

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: bytes of a UTF-8 sequence, such as 0xE2, would be
        // negative there, count as below 0x20 and be escaped. Control bytes become four
        // characters, so 0x1b is written as \x1b.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

std::string debug_form(const io_error& error) {
  std::string text = "io_error { kind: ";
  text += to_string(error.kind);
  text += ", os_code: ";
  // An absent code is written as none, which keeps it distinct from a reported code of 0.
  text += error.os_code ? std::to_string(*error.os_code) : std::string("none");
  text += ", message: \"";
  append_escaped(text, error.message);
  text += "\", operation: \"";
  append_escaped(text, error.operation);
  text += "\", paths: [";
  for (std::size_t i = 0; i < error.paths.size(); ++i) {
    text += i == 0 ? "\"" : ", \"";
    append_escaped(text, path_text(error.paths[i]));
    text += '"';
  }
  text += "] }";
  return text;
}

bad_io_result_access::bad_io_result_access(io_error error)
    : error_(std::move(error)),
      what_("io_result::value() called on an error: " + describe(error_)) {}

namespace impl {

void throw_bad_access(const io_error& error) {
  // The exception takes a copy, so the result that was accessed keeps its error.
  throw bad_io_result_access(error);
}

}  // namespace impl

}  // namespace app::logging
