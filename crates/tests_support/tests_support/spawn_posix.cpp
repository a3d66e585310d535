/*
 * Starts a child process through posix_spawn with an argument list and an environment built here.
 * The strings are assembled first, and arrays of pointers into them are then made in the form that
 * the C interface takes. Failures become exceptions that carry the system's error text.
 */
#include "tests_support/spawn_posix.hpp"

#include <cstring>
#include <stdexcept>

#include "tests_support/process.hpp"

extern char** environ;

namespace tests_support::posix {

namespace {

std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    // A variable present in `extra` is skipped here and added below, so each overridden name
    // appears once: with PATH=/a inherited and PATH=/b in `extra`, only PATH=/b remains.
    if (!leaks_into_children(name) && extra.count(name) == 0) {
      variables.push_back(variable);
    }
  }
  for (const auto& [name, value] : extra) {
    variables.push_back(name + "=" + value);
  }
  return variables;
}

// The pointers borrow the strings' buffers, so `strings` must stay alive and unchanged while they
// are in use.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void check_call(int result, const char* what) {
  if (result != 0) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
  }
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const posix_spawn_file_actions_t& actions,
            const std::map<std::string, std::string>& environment) {
  std::vector<std::string> argument_strings{program};
  argument_strings.insert(argument_strings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment_strings = child_environment(environment);
  auto argv = pointers_to(argument_strings);
  auto envp = pointers_to(environment_strings);
  pid_t child = 0;
  const int spawned =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  return child;
}

}  // namespace tests_support::posix
