// The README's mock example: trompeloeil's expectations reported by the harness.
#include <string>

#include "harness/harness.hpp"
#include "harness/trompeloeil.hpp"

// Example: mocks
class mailer {
 public:
  virtual ~mailer() = default;
  virtual bool send(const std::string& to, int priority) = 0;
};

class mock_mailer : public mailer {
 public:
  MAKE_MOCK2(send, bool(const std::string&, int), override);
};

HARNESS_TEST(notifies_by_mail) {
  mock_mailer mock;
  REQUIRE_CALL(mock, send("ada", 1)).RETURN(true);
  mailer& out = mock;
  harness::check(out.send("ada", 1));
}
// End

HARNESS_MAIN()
