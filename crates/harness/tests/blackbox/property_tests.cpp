// check_property through RapidCheck, where the build found it (BLACKBOX_HAVE_RAPIDCHECK): a seed
// from the report reruns the same cases. The reports themselves are golden rows.
#if defined(BLACKBOX_HAVE_RAPIDCHECK)

#include <optional>
#include <string>

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"

// Runs a failing property twice, the second time with the seed cut out of the first report, and
// requires both reports to match once normalised. The first run has to fail with status 101,
// because its report is where the seed comes from.
HARNESS_TEST(the_seed_in_the_report_reruns_the_same_cases) {
  const std::vector<std::string> only = {"--exact", "a_sum_stays_below_a_hundred"};
  const tests_support::process_result first = blackbox::run("fixture_properties", only);
  harness::check_eq(first.exit_status, std::optional<int>(101), first.standard_output);
  const std::string marker = "HARNESS_PROPERTY_SEED=";
  const std::size_t at = first.standard_output.find(marker);
  harness::check(at != std::string::npos, "the report names the seed");
  const std::size_t start = at + marker.size();
  // The seed is the text between the marker and the next closing bracket, so
  // `HARNESS_PROPERTY_SEED=42)` would give `42`.
  const std::string seed =
      first.standard_output.substr(start, first.standard_output.find(')', start) - start);
  const tests_support::process_result again =
      blackbox::run("fixture_properties", only, {{"HARNESS_PROPERTY_SEED", seed}});
  harness::check_eq(tests_support::normalise(again.standard_output),
                    tests_support::normalise(first.standard_output),
                    "the rerun with seed " + seed + " reports the same case");
}

#endif
