#pragma once

#include <string>
#include <typeinfo>

namespace harness::impl {

/// A type's name as the source writes it (demangled where the platform can), e.g.
/// "std::runtime_error".
std::string type_name(const std::type_info& type);

/// The exception being handled, called inside a `catch`: its type and, for a std::exception, its
/// `what()`, e.g. "std::runtime_error: disk on fire" or "int".
std::string current_exception_text();

}  // namespace harness::impl
