#!/usr/bin/env bash
# The harness at scale: for programs of 1,000, 10,000 and 100,000 trivial tests, times listing, a
# filtered run, a whole run and a run in 4 shards (4 processes at once, one per shard), checks that
# the shards ran every test exactly once, and prints the harness's time per test. Builds into
# build-scale/ (minutes: 100,000 tests to compile).
#
#   bench/scale/run.sh [ROUNDS]     (default 3; each figure is the median of the rounds)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
build=build-scale

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DBRENVOK_BUILD_TESTS=OFF -DBRENVOK_SCALE_BENCH=ON >/dev/null
nice cmake --build "$build" --target scale_tests_1000 scale_tests_10000 scale_tests_100000 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall-clock milliseconds of a command, median of $rounds runs.
median_ms() {
  local times=()
  for ((round = 0; round < rounds; round++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

run_shards() {
  local program=$1 pids=()
  for index in 0 1 2 3; do
    HARNESS_TOTAL_SHARDS=4 HARNESS_SHARD_INDEX=$index "$program" >"$work/shard$index" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

per_test_us() { awk -v ms="$1" -v n="$2" 'BEGIN {printf "%.2f", ms * 1000 / n}'; }

echo "| tests | list ms | µs/test | filtered run ms | µs/test | whole run ms | µs/test | 4 shards ms | µs/test |"
echo "|---|---|---|---|---|---|---|---|---|"
for count in 1000 10000 100000; do
  program="$build/bin/scale_tests_$count"
  # Every shard's report names each of its tests once; together they must name every test once.
  run_shards "$program"
  ran=$(cat "$work"/shard? | grep -c '^test trivial_[0-9]* \.\.\. ok$')
  distinct=$(cat "$work"/shard? | grep '^test trivial_[0-9]* \.\.\. ok$' | sort -u | wc -l)
  if [[ $ran != "$count" || $distinct != "$count" ]]; then
    echo "the shards of $count tests ran $ran tests, $distinct distinct" >&2
    exit 1
  fi
  list=$(median_ms "$program" --list)
  filtered=$(median_ms "$program" trivial_00000)
  whole=$(median_ms "$program")
  shards=$(median_ms run_shards "$program")
  echo "| $count | $list | $(per_test_us "$list" "$count") | $filtered | $(per_test_us "$filtered" "$count") | $whole | $(per_test_us "$whole" "$count") | $shards | $(per_test_us "$shards" "$count") |"
done
