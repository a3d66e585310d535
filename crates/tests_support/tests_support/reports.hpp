#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/json_reader.hpp"
#include "checkers/xml_reader.hpp"

// Machine-readable reports read back strictly: anything malformed fails the calling test.
namespace tests_support {

/// One JSON value per line; every line must parse and the text must end with a line feed.
std::vector<checkers::json_value> json_lines(const std::string& text);

/// The string member `key` of a JSON object, empty when it is missing or not a string.
std::string text_of(const checkers::json_value& object, const char* key);

/// The number member `key` of a JSON object; fails the test when there is none.
double number_of(const checkers::json_value& object, const char* key);

/// The single <testsuite> inside <testsuites> of the JUnit report in the file at `path`.
checkers::xml_element junit_suite(const std::filesystem::path& path);

/// The names of a suite's <testcase> elements, in document order.
std::vector<std::string> junit_test_names(const checkers::xml_element& suite);

/// The <testcase> named `name`; fails the test when there is none.
const checkers::xml_element& junit_case(const checkers::xml_element& suite, std::string_view name);

}  // namespace tests_support
