#pragma once

#include <string>
#include <string_view>

// Where rendered text goes. A report is rendered into a string while the run goes well, and
// straight onto its file descriptor when the run is cut short, where nothing may allocate: the
// same rendering code serves both through this.
namespace harness::impl::text {

struct sink {
  void* target = nullptr;
  void (*put_bytes)(void* target, std::string_view bytes) = nullptr;

  void put(std::string_view bytes) const { put_bytes(target, bytes); }
};

/// Appends to `out`.
inline sink string_sink(std::string& out) {
  return sink{&out, [](void* target, std::string_view bytes) {
                static_cast<std::string*>(target)->append(bytes);
              }};
}

}  // namespace harness::impl::text
