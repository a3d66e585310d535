#!/usr/bin/env bash
# Workload A: 2,000 trivial tests on the harness with a thread per test, on the harness with
# HARNESS_REUSE_THREADS=1, and on GoogleTest, timed with hyperfine (whole-process wall time).
# Each round times the three in turn, the order rotated from round to round, so that load from
# elsewhere falls on all three alike; the summary gives each one's median over every run of every
# round and its ratio to GoogleTest's.
#
#   bench/peer/reuse_threads.sh [ROUNDS] [RUNS]   (default 3 rounds of 20 runs)
#
# Builds into build-peer-reuse/ (or $PEER_REUSE_BUILD_DIR); results go to its reuse-results/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${PEER_REUSE_BUILD_DIR:-$root/build-peer-reuse}
results=$build_dir/reuse-results
rounds=${1:-3}
runs=${2:-20}

for tool in hyperfine jq cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "reuse_threads.sh: $tool is needed" >&2 && exit 2; }
done
# The harness's default run is what is measured, apart from the variable under test.
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_BOOTSTRAP \
  HARNESS_SHUFFLE HARNESS_SHUFFLE_SEED HARNESS_REUSE_THREADS

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DBRENVOK_PEER_BENCH_REUSE=ON >/dev/null
cmake --build "$build_dir" -j2 --target workload_a_harness workload_a_gtest
mkdir -p "$results"
rm -f "$results"/round*.json

harness=$build_dir/bin/workload_a_harness
gtest=$build_dir/bin/workload_a_gtest
# Every program must run every test and pass before its time means anything.
[ "$("$harness" | grep -c '^test trivial_[0-9]* \.\.\. ok$')" = 2000 ]
[ "$(HARNESS_REUSE_THREADS=1 "$harness" | grep -c '^test trivial_[0-9]* \.\.\. ok$')" = 2000 ]
[ "$("$gtest" | grep -c '^\[       OK \] peer\.trivial_')" = 2000 ]

names=("thread per test" "reused threads" "GoogleTest")
commands=("$harness" "env HARNESS_REUSE_THREADS=1 $harness" "$gtest")
for ((round = 1; round <= rounds; ++round)); do
  args=()
  for ((i = 0; i < 3; ++i)); do
    j=$(((i + round) % 3))
    args+=(--command-name "${names[$j]}" "${commands[$j]}")
  done
  hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$results/round$round.json" \
    "${args[@]}" >/dev/null
done

echo "load average before and after: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) processors)"
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
gtest_median=$(jq -r '.results[] | select(.command == "GoogleTest") | .times[]' \
  "$results"/round*.json | median)
echo "| program | median ms | ratio to GoogleTest | per-round medians ms |"
echo "|---|---|---|---|"
for name in "${names[@]}"; do
  all=$(jq -r --arg n "$name" '.results[] | select(.command == $n) | .times[]' \
    "$results"/round*.json | median)
  per_round=$(for file in "$results"/round*.json; do
    jq -r --arg n "$name" '.results[] | select(.command == $n) | .median * 1000' "$file"
  done | awk '{printf "%s%.1f", (NR > 1 ? ", " : ""), $1}')
  awk -v name="$name" -v t="$all" -v g="$gtest_median" -v r="$per_round" \
    'BEGIN {printf "| %s | %.1f | %.2f | %s |\n", name, t * 1000, t / g, r}'
done
