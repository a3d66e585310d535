#!/usr/bin/env bash
# Builds of the harness against each other and against GoogleTest: the peer programs of several
# builds (copies of build-peer/bin, e.g. before and after a change) timed side by side with
# hyperfine, each group in rounds, so that load from elsewhere shows as a spread between rounds.
#
#   bench/peer/compare_builds.sh [--rounds N] [--runs N] [--groups "five trivial sleeping none"]
#                                LABEL=DIR...
#
# Each DIR holds logging_tests, trivial_tests_harness and sleeping_tests_harness of one build.
# The references come from build-peer/bin (or $PEER_BUILD_DIR/bin): logging_tests_gtest,
# sleeping_tests_gtest and bare_threads. Groups:
#   five      the five logging tests (default run) against GoogleTest's
#   none      a run that selects no test (start-up alone) against GoogleTest's
#   trivial   10,000 trivial tests against the bare-thread floor (bare_threads 10000)
#   sleeping  200 tests of 5 ms against GoogleTest's serial run
# Prints, per group and command: the median over all runs, the ratio of medians to the reference
# and the range of that ratio over rounds. JSON goes to build-peer/compare-results/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${PEER_BUILD_DIR:-$root/build-peer}
results=$build_dir/compare-results
rounds=5
runs=30
groups="five none trivial sleeping"
while (($#)); do
  case $1 in
    --rounds) rounds=$2 && shift ;;
    --runs) runs=$2 && shift ;;
    --groups) groups=$2 && shift ;;
    *=*) break ;;
    *) echo "usage: $0 [--rounds N] [--runs N] [--groups LIST] LABEL=DIR..." >&2 && exit 2 ;;
  esac
  shift
done
(($#)) || { echo "$0: name at least one LABEL=DIR" >&2 && exit 2; }
for tool in hyperfine jq; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed" >&2 && exit 2; }
done
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_BOOTSTRAP \
  HARNESS_SHUFFLE HARNESS_SHUFFLE_SEED HARNESS_TEST_STACK_SIZE
bin=$build_dir/bin
mkdir -p "$results"
rm -f "$results"/*.json

# group NAME RUNS REFERENCE_LABEL REFERENCE_COMMAND PROGRAM ARGUMENTS: the builds' PROGRAM against
# the reference, in rounds.
group() {
  local name=$1 count=$2 reference=$3 reference_command=$4 program=$5 arguments=$6
  local commands=(--command-name "$reference" "$reference_command")
  for build in "${builds[@]}"; do
    commands+=(--command-name "${build%%=*}" "${build#*=}/$program${arguments:+ $arguments}")
  done
  for ((round = 1; round <= rounds; ++round)); do
    echo "== $name, round $round of $rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
    hyperfine -N --style none --runs "$count" --warmup 3 \
      --export-json "$results/$name.round$round.json" "${commands[@]}" >/dev/null
  done
  summary "$name" "$reference"
}

summary() {
  local name=$1 reference=$2
  echo
  echo "$name (reference: $reference), $rounds rounds:"
  echo "| command | median ms | ratio | ratio by round |"
  echo "|---|---|---|---|"
  jq -s -r --arg ref "$reference" '
    def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                       else (.[length / 2 - 1] + .[length / 2]) / 2 end;
    (map(.results[]) | group_by(.command) | map({key: .[0].command,
       value: (map(.times[]) | median)}) | from_entries) as $pooled
    | (map(.results | (map(select(.command == $ref))[0].median) as $r
       | map({command, ratio: (.median / $r)})) | flatten | group_by(.command)
       | map({key: .[0].command, value: [min_by(.ratio).ratio, max_by(.ratio).ratio]})
       | from_entries) as $spread
    | .[0].results[].command as $c
    | "| \($c) | \($pooled[$c] * 1000 * 100 | round / 100) | \($pooled[$c] / $pooled[$ref] * 100
       | round / 100) | \($spread[$c][0] * 100 | round / 100)–\($spread[$c][1] * 100 | round / 100) |"
  ' "$results/$name".round*.json
}

builds=("$@")
for g in $groups; do
  case $g in
    five) group five_logging_tests "$runs" googletest "$bin/logging_tests_gtest" logging_tests "" ;;
    none) group none_selected "$runs" "googletest, none selected" \
      "$bin/logging_tests_gtest --gtest_filter=none" logging_tests "--exact none" ;;
    trivial) group trivial_10000 $((runs / 3 > 5 ? runs / 3 : 5)) "bare threads" \
      "$bin/bare_threads 10000" trivial_tests_harness "" ;;
    sleeping) group sleeping_200 5 "googletest (serial)" "$bin/sleeping_tests_gtest" \
      sleeping_tests_harness "" ;;
    *) echo "$0: unknown group $g" >&2 && exit 2 ;;
  esac
done
