#include <iostream>
#include <streambuf>

#include "capture/signals.hpp"
#include "capture/test_state.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {

// Unbuffered on purpose: every write reaches the routing decision on the thread that made it, so
// output of tests running at the same time never mixes.
class routing_buffer final : public std::streambuf {
 public:
  explicit routing_buffer(platform::stream target) : target_(target) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    route({bytes, static_cast<std::size_t>(count)});
    return count;
  }

  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      const char byte = traits_type::to_char_type(ch);
      route({&byte, 1});
    }
    return traits_type::not_eof(ch);
  }

 private:
  void route(std::string_view bytes) {
    test_context* context = thread_test_context();
    if (context != nullptr && context->capturing) {
      context->append(bytes);
      return;
    }
    const auto error = platform::write_all(target_, bytes);
    if (error && context != nullptr) {
      // A test that cannot print stops, as a failed check would.
      print_failure failure;
      failure.stream_name = target_ == platform::stream::standard_output ? "stdout" : "stderr";
      failure.error = *error;
      failure.where = source_location::current();
      failure.context = context_lines();
      if (context->backtraces) {
        failure.backtrace = platform::capture_backtrace(0);
      }
      throw failure;
    }
  }

  platform::stream target_;
};

}  // namespace

struct stream_routing::state {
  routing_buffer output{platform::stream::standard_output};
  routing_buffer error{platform::stream::standard_error};
  std::streambuf* saved_cout = nullptr;
  std::streambuf* saved_cerr = nullptr;
  std::streambuf* saved_clog = nullptr;
  std::ios::iostate saved_cout_exceptions{};
  std::ios::iostate saved_cerr_exceptions{};
};

stream_routing::stream_routing() : state_(std::make_unique<state>()) {
  std::cout.flush();
  std::cerr.flush();
  state_->saved_cout = std::cout.rdbuf(&state_->output);
  state_->saved_cerr = std::cerr.rdbuf(&state_->error);
  state_->saved_clog = std::clog.rdbuf(&state_->error);
  // A stream swallows what its buffer throws unless told otherwise; a print failure must stop the
  // test that printed.
  state_->saved_cout_exceptions = std::cout.exceptions();
  state_->saved_cerr_exceptions = std::cerr.exceptions();
  std::cout.exceptions(std::ios::badbit);
  std::cerr.exceptions(std::ios::badbit);
}

stream_routing::~stream_routing() {
  std::cout.exceptions(state_->saved_cout_exceptions);
  std::cerr.exceptions(state_->saved_cerr_exceptions);
  std::cout.rdbuf(state_->saved_cout);
  std::cerr.rdbuf(state_->saved_cerr);
  std::clog.rdbuf(state_->saved_clog);
}

}  // namespace harness::impl
