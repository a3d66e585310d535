#!/usr/bin/env bash
# Times the same trivial tests (2,000 by default) side by side with hyperfine, at the same
# parallelism, in rounds that each time every command (so that a change in the machine's load
# falls on all of them alike):
#   (a) in isolation: one child process per test (--isolate)
#   (b) in process: a thread per test (the default)
#   (c) one CTest test per harness test (harness_discover_tests), run by ctest -jN
#   (d) the machine's floor for a process per test: N runs of /bin/true, N at a time
#   (e) one CTest test per GoogleTest test (gtest_discover_tests), run by ctest -jN
#
#   bench/isolation/run.sh [BUILD_DIR] [--jobs N] [--runs N] [--rounds N] [--tests N]
#
# BUILD_DIR is a configured default-preset build (default: build). The harness is installed from
# it into BUILD_DIR/isolation-bench/prefix and this folder is built against it as a project of its
# own, so that its CTest tests stay out of the project's test run. Prints each round's table and
# the median over the rounds of each command's median.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=build
jobs=2
runs=3
rounds=3
tests=2000
while [[ $# -gt 0 ]]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
work=$build/isolation-bench

cmake --build "$build" --target harness >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_PREFIX_PATH="$work/prefix" -Dtest_count="$tests" >/dev/null
cmake --build "$work/build" -j2 >/dev/null

program=$work/build/trivial_tests
export HARNESS_BOOTSTRAP=1
for round in $(seq "$rounds"); do
  echo "round $round, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/round_$round.json" \
    --export-markdown "$work/round_$round.md" \
    --command-name "(a) isolated, --test-threads $jobs" \
    "$program -Zunstable-options --isolate --test-threads $jobs" \
    --command-name "(b) in process, --test-threads $jobs" \
    "$program --test-threads $jobs" \
    --command-name "(c) ctest -j$jobs, harness" \
    "ctest --test-dir $work/build -j$jobs --quiet -E '^gtest::'" \
    --command-name "(d) floor: $tests x /bin/true, $jobs at a time" \
    "seq $tests | xargs -P$jobs -n1 /bin/true" \
    --command-name "(e) ctest -j$jobs, GoogleTest" \
    "ctest --test-dir $work/build -j$jobs --quiet -R '^gtest::'"
done
echo "after the rounds, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" "$rounds" "$tests" <<'PY'
import json, statistics, sys
work, rounds, tests = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
medians = {}
for r in range(1, rounds + 1):
    for result in json.load(open(f"{work}/round_{r}.json"))["results"]:
        medians.setdefault(result["command"], []).append(result["median"])
print("| Command | median of the rounds' medians | rounds' medians | per test |")
print("|:---|---:|---:|---:|")
for command, values in medians.items():
    m = statistics.median(values)
    shown = ", ".join(f"{v:.3f}" for v in values)
    print(f"| {command} | {m:.3f} s | {shown} | {m / tests * 1000:.2f} ms |")
PY
