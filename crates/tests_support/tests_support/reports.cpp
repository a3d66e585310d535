/*
 * Turns report text into values that tests can inspect, and stops the calling test when the text
 * has the wrong shape. The parsers return a variant holding either an error message or the parsed
 * value, so each reader looks for the message first. For JUnit, junit_suite supplies the element
 * that junit_test_names and junit_case then search.
 */
#include "tests_support/reports.hpp"

#include <sstream>
#include <variant>

#include "harness/check.hpp"
#include "tests_support/text.hpp"

namespace tests_support {

std::vector<checkers::json_value> json_lines(const std::string& text) {
  std::vector<checkers::json_value> values;
  std::istringstream in(text);
  std::size_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    auto parsed = checkers::parse_json(line);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
      harness::fail("line " + std::to_string(number) + " is not JSON (" + *problem +
                    "): " + harness::quoted(line));
    }
    values.push_back(std::get<checkers::json_value>(std::move(parsed)));
  }
  // std::getline yields the same last line with or without a final line feed, so only this check
  // notices its absence. Empty text gives no values and fails here.
  harness::check(!text.empty() && text.back() == '\n', "every JSON line ends with a line feed");
  return values;
}

std::string text_of(const checkers::json_value& object, const char* key) {
  const checkers::json_value* member = object.find(key);
  return member != nullptr && member->type == checkers::json_value::kind::string ? member->text
                                                                                 : "";
}

double number_of(const checkers::json_value& object, const char* key) {
  const checkers::json_value* member = object.find(key);
  harness::check(member != nullptr && member->type == checkers::json_value::kind::number,
                 std::string("no number ") + key + " in " + checkers::to_json(object));
  return member->number;
}

checkers::xml_element junit_suite(const std::filesystem::path& path) {
  auto parsed = checkers::parse_xml(file_text(path));
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    harness::fail("the JUnit report " + path.string() + " is not well-formed XML (" + *problem +
                  ")");
  }
  const checkers::xml_element& root = std::get<checkers::xml_document>(parsed).root;
  harness::check(root.name == "testsuites" && root.children.size() == 1,
                 "one <testsuite> inside <testsuites>");
  // Returned by value, because `root` refers into `parsed`, which ends with this function.
  return root.children.front();
}

std::vector<std::string> junit_test_names(const checkers::xml_element& suite) {
  std::vector<std::string> names;
  for (const checkers::xml_element& child : suite.children) {
    if (child.name == "testcase") {
      names.push_back(*child.attribute("name"));
    }
  }
  return names;
}

// The result refers into `suite`, which must outlive it. When two test cases share a name, the
// first one is returned.
const checkers::xml_element& junit_case(const checkers::xml_element& suite, std::string_view name) {
  for (const checkers::xml_element& child : suite.children) {
    if (child.name == "testcase" && *child.attribute("name") == name) {
      return child;
    }
  }
  harness::fail("no <testcase> named " + std::string(name));
}

}  // namespace tests_support
