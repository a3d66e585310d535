#!/usr/bin/env bash
# The hand-over from one test to the next with a thread per test: workload A (2,000 trivial tests)
# against the floor of a thread per test that reports to the main thread (bare_threads in `queue`
# mode, as wide as the harness's test threads), and the five logging tests against GoogleTest's
# version of them. Timed with hyperfine, interleaved, the order rotated from round to round; the
# summary gives each program's median over every run of every round.
#
#   bench/peer/handover.sh [ROUNDS] [RUNS]   (default 3 rounds of 20 runs)
#
# Builds into build-peer-reuse/ (or $PEER_REUSE_BUILD_DIR); results go to its handover-results/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${PEER_REUSE_BUILD_DIR:-$root/build-peer-reuse}
results=$build_dir/handover-results
rounds=${1:-3}
runs=${2:-20}

for tool in hyperfine jq cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "handover.sh: $tool is needed" >&2 && exit 2; }
done
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_BOOTSTRAP \
  HARNESS_SHUFFLE HARNESS_SHUFFLE_SEED HARNESS_REUSE_THREADS

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DBRENVOK_PEER_BENCH_REUSE=ON >/dev/null
cmake --build "$build_dir" -j2 --target workload_a_harness bare_threads logging_tests \
  logging_tests_gtest
mkdir -p "$results"
rm -f "$results"/*.json

bin=$build_dir/bin
width=$(nproc)
# Every program must run every test and pass before its time means anything.
[ "$("$bin/workload_a_harness" | grep -c '^test trivial_[0-9]* \.\.\. ok$')" = 2000 ]
"$bin/logging_tests" >/dev/null
"$bin/logging_tests_gtest" >/dev/null

time_group() {
  local group=$1
  shift
  local -a names=() commands=()
  while (($#)); do
    names+=("$1") && commands+=("$2") && shift 2
  done
  local count=${#names[@]}
  for ((round = 1; round <= rounds; ++round)); do
    local -a args=()
    for ((i = 0; i < count; ++i)); do
      j=$(((i + round) % count))
      args+=(--command-name "${names[$j]}" "${commands[$j]}")
    done
    hyperfine --style basic -N --warmup 2 --runs "$runs" \
      --export-json "$results/$group-round$round.json" "${args[@]}" >/dev/null
  done
}

time_group workload_a "thread per test" "$bin/workload_a_harness" \
  "bare threads, queue" "$bin/bare_threads 2000 $width queue"
time_group logging "logging_tests" "$bin/logging_tests" "GoogleTest" "$bin/logging_tests_gtest"

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
report() {
  local group=$1 name=$2 reference=$3
  local all ref per_round
  all=$(jq -r --arg n "$name" '.results[] | select(.command == $n) | .times[]' \
    "$results/$group"-round*.json | median)
  ref=$(jq -r --arg n "$reference" '.results[] | select(.command == $n) | .times[]' \
    "$results/$group"-round*.json | median)
  per_round=$(for file in "$results/$group"-round*.json; do
    jq -r --arg n "$name" '.results[] | select(.command == $n) | .median * 1000' "$file"
  done | awk '{printf "%s%.2f", (NR > 1 ? ", " : ""), $1}')
  awk -v name="$name" -v t="$all" -v g="$ref" -v r="$per_round" -v ref="$reference" \
    'BEGIN {printf "| %s | %.2f | %.2f of %s | %s |\n", name, t * 1000, t / g, ref, r}'
}
echo "| program | median ms | ratio | per-round medians ms |"
echo "|---|---|---|---|"
report workload_a "thread per test" "bare threads, queue"
report workload_a "bare threads, queue" "bare threads, queue"
report logging "logging_tests" "GoogleTest"
report logging "GoogleTest" "GoogleTest"
