// check_property through RapidCheck, where the build found it (BLACKBOX_HAVE_RAPIDCHECK): the
// shrunk counterexample and the seed in the report, and a seed that reruns the same cases.
#if defined(BLACKBOX_HAVE_RAPIDCHECK)

#include <string>

#include "blackbox/golden.hpp"
#include "blackbox/normalise.hpp"
#include "blackbox/process.hpp"
#include "blackbox/reading.hpp"
#include "harness/harness.hpp"

HARNESS_TEST(a_property_reports_its_shrunk_counterexample_and_seed) {
  const std::vector<std::string> one = {"--test-threads", "1"};
  blackbox::check_golden_cases({
      {"properties", "fixture_properties", one, {{"HARNESS_PROPERTY_SEED", "7"}}, 101},
      {"properties_bad_seed",
       "fixture_properties",
       {"--exact", "reversing_twice_gives_the_original"},
       {{"HARNESS_PROPERTY_SEED", "7x"}},
       101},
  });
}

HARNESS_TEST(the_seed_in_the_report_reruns_the_same_cases) {
  const std::string program = blackbox::program_path("fixture_properties");
  const blackbox::process_options first_run{
      {"--exact", "a_sum_stays_below_a_hundred"}, {}, std::nullopt};
  const blackbox::process_result first = blackbox::run_process(program, first_run);
  harness::check_eq(first.exit_status, std::optional<int>(101), first.standard_output);
  const std::string marker = "HARNESS_PROPERTY_SEED=";
  const std::size_t at = first.standard_output.find(marker);
  harness::check(at != std::string::npos, "the report names the seed");
  const std::size_t start = at + marker.size();
  const std::string seed =
      first.standard_output.substr(start, first.standard_output.find(')', start) - start);
  const blackbox::process_result again =
      blackbox::run_process(program, {{"--exact", "a_sum_stays_below_a_hundred"},
                                      {{"HARNESS_PROPERTY_SEED", seed}},
                                      std::nullopt});
  harness::check_eq(blackbox::normalise(again.standard_output),
                    blackbox::normalise(first.standard_output),
                    "the rerun with seed " + seed + " reports the same case");
}

#endif
