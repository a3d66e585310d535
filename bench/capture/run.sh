#!/usr/bin/env bash
# Times the chatty workload (50 tests x 1,000 lines to std::cout) on our harness, capturing it,
# against GoogleTest writing the same lines to /dev/null, and the floor of threads sharing the one
# std::cout. Rounds alternate the commands, so that load from elsewhere on the machine falls on all
# of them alike; the summary gives, per command, the median wall time over all runs and the median
# over rounds of the mean CPU time (user + system).
#
#   bench/capture/run.sh BUILD_DIR [ROUNDS [RUNS]]     (defaults: build, 3 rounds, 10 runs)
set -euo pipefail

build_dir=${1:-build}
rounds=${2:-3}
runs=${3:-10}
bin=$build_dir/bin
results=$build_dir/capture-results
mkdir -p "$results"
for tool in hyperfine jq; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2 && exit 2; }
done
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_SHUFFLE

threads=$(nproc) # the harness's default number of test threads
# The same 50,000 lines in every command; the harness's report is 50 lines more.
commands=(
  "$bin/chatty_gtest"
  "$bin/chatty_harness"
  "$bin/chatty_harness --test-threads=2"
  "$bin/chatty_harness --test-threads=1"
  "$bin/cout_floor 1 50000"
  "$bin/cout_floor 2 25000"
  "$bin/cout_floor $threads $((50000 / threads))"
  "$bin/cout_floor 1 50000 discard"
  "$bin/cout_floor 2 25000 discard"
)

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$results/load.txt"
for ((round = 1; round <= rounds; ++round)); do
  hyperfine -N --style basic --runs "$runs" --warmup 2 --output=null \
    --export-json "$results/round_$round.json" "${commands[@]}" >/dev/null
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
  | (.[] | select(.command | endswith("chatty_gtest"))) as $gtest
  | "| command | wall (ms) | CPU (ms) | CPU / GoogleTest |",
    "|---|---|---|---|",
    (.[] | "| `\(.command | sub(".*/"; ""))` | \(.wall * 1000 | round) | \(.cpu * 1000 | round) | \(.cpu / $gtest.cpu * 100 | round / 100) |")
' "$results"/round_*.json | tee "$results/summary.md"
