#!/usr/bin/env bash
# Workload A and isolation A of two builds side by side (e.g. before and after a change), with
# GoogleTest beside them: the harness with a thread per test, with reused threads and isolated,
# interleaved in one hyperfine invocation per round, ROUNDS rounds, pinned like run.sh.
#
#   bench/speed/compare.sh BEFORE_BIN AFTER_BIN [ROUNDS] [RUNS] [CPUS]
#
# BEFORE_BIN and AFTER_BIN are the bin/ directories of two builds made as run.sh makes them (each
# with speed_trivial_harness; AFTER_BIN also with speed_trivial_gtest). Prints the median of the
# rounds' medians of every command and the 1-minute load average before each round.
set -euo pipefail

before=${1:?usage: compare.sh BEFORE_BIN AFTER_BIN [ROUNDS] [RUNS] [CPUS]}
after=${2:?usage: compare.sh BEFORE_BIN AFTER_BIN [ROUNDS] [RUNS] [CPUS]}
rounds=${3:-3}
runs=${4:-20}
cpus=${5:-0,1}
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_BOOTSTRAP HARNESS_ISOLATE \
  HARNESS_SHUFFLE HARNESS_SHUFFLE_SEED HARNESS_TEST_STACK_SIZE HARNESS_RETRIES HARNESS_REUSE_THREADS
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# group NAME RUNS LABEL COMMAND...: ROUNDS interleaved hyperfine runs, the order rotated per round.
group() {
  local name=$1 count=$2 labels=() commands=() round i j n
  shift 2
  while (($#)); do
    labels+=("$1")
    commands+=("$2")
    shift 2
  done
  n=${#labels[@]}
  for ((round = 1; round <= rounds; ++round)); do
    echo "$name round $round: load average $(cut -d' ' -f1-3 /proc/loadavg)"
    local arguments=()
    for ((i = 0; i < n; ++i)); do
      j=$(((i + round) % n))
      arguments+=(--command-name "${labels[$j]}" "${commands[$j]}")
    done
    taskset -c "$cpus" hyperfine -N --style none --warmup 2 --runs "$count" \
      --export-json "$results/$name.$round.json" "${arguments[@]}"
  done
  for label in "${labels[@]}"; do
    # The files in round order; the median of an odd number of rounds.
    jq -s -r --arg l "$label" '[.[].results[] | select(.command == $l) | .median * 1000]
      | map(. * 100 | round / 100) as $rounds | ($rounds | sort) as $sorted
      | "\($l): \($sorted[length / 2 | floor]) ms (rounds: \($rounds | join(", ")))"' \
      $(for ((round = 1; round <= rounds; ++round)); do echo "$results/$name.$round.json"; done)
  done
}

# reused DIR: the reused-thread command of a build; builds from before the program that opts in
# itself run the default one under `env` (a process start more, in both when either lacks it).
reused() {
  if [ -x "$before/speed_trivial_harness_reused" ] && [ -x "$after/speed_trivial_harness_reused" ]; then
    echo "$1/speed_trivial_harness_reused"
  else
    echo "env HARNESS_REUSE_THREADS=1 $1/speed_trivial_harness"
  fi
}

group A "$runs" \
  "before, thread per test" "$before/speed_trivial_harness" \
  "after, thread per test" "$after/speed_trivial_harness" \
  "before, reused threads" "$(reused "$before")" \
  "after, reused threads" "$(reused "$after")" \
  "googletest" "$after/speed_trivial_gtest"
isolate="-Zunstable-options --isolate --test-threads 2"
HARNESS_BOOTSTRAP=1 group iso_A 5 \
  "before, isolated" "$before/speed_trivial_harness $isolate" \
  "after, isolated" "$after/speed_trivial_harness $isolate"
