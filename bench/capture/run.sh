#!/usr/bin/env bash
# Times the chatty workload (50 tests x 1,000 lines to std::cout) on our harness, capturing it,
# against GoogleTest writing the same lines to /dev/null, and the floor of threads sharing the one
# std::cout. Rounds alternate the commands, so that load from elsewhere on the machine falls on all
# of them alike; the summary gives, per command, the median wall time over all runs and the median
# over rounds of the mean CPU time (user + system).
#
#   [BASELINE_BIN=DIR] bench/capture/run.sh [BUILD_DIR [ROUNDS [RUNS]]]
#   (defaults: build, 3 rounds, 10 runs)
set -euo pipefail

build_dir=${1:-build}
rounds=${2:-3}
runs=${3:-10}
bin=$build_dir/bin
results=$build_dir/capture-results
mkdir -p "$results"
rm -f "$results"/round_*.json
for tool in hyperfine jq; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2 && exit 2; }
done
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_SHUFFLE

threads=$(nproc) # the harness's default number of test threads
# The same 50,000 lines in every command; the harness's report is 50 lines more.
commands=(
  "chatty_gtest"
  "chatty_harness"
  "chatty_harness --test-threads=2"
  "chatty_harness --test-threads=1"
  "cout_floor 1 50000"
  "cout_floor 2 25000"
  "cout_floor $threads $((50000 / threads))"
  "cout_floor 1 50000 discard"
  "cout_floor 2 25000 discard"
  "cout_floor $threads $((50000 / threads)) discard"
)
arguments=()
for command in "${commands[@]}"; do
  arguments+=(--command-name "$command" "$bin/$command")
done
# The same programs writing no lines: what a run of 50 tests costs without the writing.
for command in "chatty_gtest" "chatty_harness" "chatty_harness --test-threads=1"; do
  arguments+=(--command-name "$command, 0 lines" "env CHATTY_LINES=0 $bin/$command")
done
# BASELINE_BIN=DIR adds the harness of another build (an earlier commit, say), named "before".
if [[ -n ${BASELINE_BIN:-} ]]; then
  for command in "chatty_harness" "chatty_harness --test-threads=2" \
    "chatty_harness --test-threads=1"; do
    arguments+=(--command-name "before: $command" "$BASELINE_BIN/$command")
  done
fi

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$results/load.txt"
for ((round = 1; round <= rounds; ++round)); do
  hyperfine -N --style basic --runs "$runs" --warmup 2 --output=null \
    --export-json "$results/round_$round.json" "${arguments[@]}" >/dev/null
  echo "load average after round $round: $(cut -d' ' -f1-3 /proc/loadavg)" |
    tee -a "$results/load.txt"
done

jq -s -r '
  def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                     else (.[length / 2 - 1] + .[length / 2]) / 2 end;
  [.[].results[]] | group_by(.command)
  | map({command: .[0].command,
         wall: ([.[].times[]] | median),
         cpu: ([.[] | .user + .system] | median)})
  | (.[] | select(.command == "chatty_gtest")) as $gtest
  | "| command | wall (ms) | CPU (ms) | CPU / GoogleTest |",
    "|---|---|---|---|",
    (.[] | "| `\(.command)` | \(.wall * 10000 | round / 10) | \(.cpu * 10000 | round / 10) | \(.cpu / $gtest.cpu * 100 | round / 100) |")
' "$results"/round_*.json | tee "$results/summary.md"
