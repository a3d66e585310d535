#pragma once

#include <string>

#include "platform/platform.hpp"

// The two renderings of an operating-system error that the harness prints.
namespace harness::impl::platform {

/// "No space left on device (os error 28)": in a failure message.
std::string describe(const os_error& error);

/// The same for an error of the harness that the system reported; only the message without a code.
std::string describe(const harness_error& error);

/// `io_error { code: 28, message: "No space left on device" }`: after "error: io error when listing
/// tests: ".
std::string debug_form(const os_error& error);

}  // namespace harness::impl::platform
