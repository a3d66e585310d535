#!/usr/bin/env bash
# The compile cost of our harness against GoogleTest: the same N tests (generate.py), built as a
# project of each framework with the same compiler, flags and jobs, timed in interleaved rounds
# (one clean build of each per round, so that load from elsewhere hits both alike), with the floor:
# the same test bodies and no framework. Then the cost of single headers, compiled alone with
# hyperfine against an empty file.
#
#   bench/compile_cost/run.sh [BUILD_DIR] [--tests N] [--files K] [--jobs J] [--rounds R]
#                             [--header-runs R] [--no-builds]
#
# BUILD_DIR is a configured default-preset build (default: build); the harness is installed from
# it into BUILD_DIR/compile-cost/prefix. Defaults: 10,000 tests in 20 files, 2 jobs (the 2-core
# target machine), 3 rounds, 10 runs of each header. --no-builds times the headers only.
# Results (JSON, the load average every 5 s, summary.md) go to BUILD_DIR/compile-cost/results.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=build
tests=10000
files=20
jobs=2
rounds=3
header_runs=10
builds=1
while (($#)); do
  case $1 in
    --tests) tests=$2 && shift ;;
    --files) files=$2 && shift ;;
    --jobs) jobs=$2 && shift ;;
    --rounds) rounds=$2 && shift ;;
    --header-runs) header_runs=$2 && shift ;;
    --no-builds) builds=0 ;;
    -*) sed -n '7,8p' "$0" >&2 && exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done
for tool in hyperfine jq cmake ninja g++ python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2 && exit 2; }
done
build=$(cd "$build" && pwd)
work=$build/compile-cost
results=$work/results
prefix=$work/prefix
mkdir -p "$results"
rm -f "$results"/*.json "$results/summary.md" "$results/load.txt"

# The harness's component alone: a fresh build need not have built the rest.
cmake --build "$build" -j"$jobs" --target harness harness_main >/dev/null
cmake --install "$build" --prefix "$prefix" --component harness >/dev/null
python3 "$here/generate.py" "$work/sources" --tests "$tests" --files "$files"

# The same flags for every compile: -O2, nothing else from a build type.
flags=(-std=c++20 -O2)
configure() {
  cmake -S "$work/sources/$1" -B "$work/$1" -G Ninja -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
}

# The load average of the machine, every 5 s while this script runs.
(while sleep 5; do echo "$(date +%s) $(cut -d' ' -f1-3 /proc/loadavg)"; done >"$results/load.txt") &
sampler=$!
trap 'kill "$sampler" 2>/dev/null || true' EXIT
load_range() {
  awk 'NR == 1 || $2 < min { min = $2 } NR == 1 || $2 > max { max = $2 }
       END { if (NR) printf "%.1f–%.1f", min, max; else print "—" }' "$results/load.txt"
}

# 1. Headers alone. harness.hpp must not pull in either adapter or its library's headers.
headers=$work/sources/headers
if g++ "${flags[@]}" -I"$prefix/include" -H -E "$headers/harness.cpp" -o /dev/null 2>&1 |
  grep -Ei 'rapidcheck|trompeloeil'; then
  echo "run.sh: harness.hpp includes an adapter or its library (above)" >&2 && exit 1
fi
echo "== headers, $header_runs runs each (load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
header_commands=()
for name in empty harness harness_matchers harness_rapidcheck harness_trompeloeil rapidcheck \
  trompeloeil gtest gtest_gmock; do
  header_commands+=(--command-name "$name"
    "g++ ${flags[*]} -I$prefix/include -c $headers/$name.cpp -o /dev/null")
done
hyperfine --style basic --warmup 2 --runs "$header_runs" --export-json "$results/headers.json" \
  "${header_commands[@]}" >&2

# 2. The two programs, a clean build of each per round.
if [ "$builds" = 1 ]; then
  for framework in harness gtest floor; do
    configure "$framework"
  done
  for ((round = 1; round <= rounds; ++round)); do
    for framework in harness gtest floor; do
      echo "== $framework, $tests tests in $files files, -j$jobs, round $round of $rounds" \
        "(load: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
      hyperfine --style basic --runs 1 --prepare "ninja -C $work/$framework -t clean >/dev/null" \
        --command-name "$framework" --export-json "$results/build_$framework.round$round.json" \
        "ninja -C $work/$framework -j$jobs >/dev/null" >&2
    done
  done
  # A benchmark of tests that fail would measure the wrong thing: both programs must pass.
  "$work/harness/compile_cost_harness" | grep "^test result" >&2
  "$work/gtest/compile_cost_gtest" | tail -1 >&2
  "$work/floor/compile_cost_floor" >&2
fi

# The summary.
seconds() { awk -v s="$1" 'BEGIN { printf "%.2f", s }'; }
header_median() {
  jq -r --arg name "$1" '.results[] | select(.command == $name) | .median' "$results/headers.json"
}
build_median() {
  jq -s '[.[].results[0].times[]] | sort
    | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
    "$results/build_$1".round*.json
}
build_times() {
  jq -s -r '[.[].results[0].times[0] * 10 | round / 10] | map(tostring) | join(", ")' \
    "$results/build_$1".round*.json
}
{
  echo "Machine: $(nproc) logical processors ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 |
    sed 's/^ //')), $(g++ --version | head -1), load average (1 min) $(load_range) during the run."
  echo
  empty=$(header_median empty)
  echo "| file of one include, \`g++ ${flags[*]} -c\`, median of $header_runs | median s |" \
    "above the empty file s |"
  echo "|---|---|---|"
  for name in empty harness harness_matchers harness_rapidcheck harness_trompeloeil rapidcheck \
    trompeloeil gtest gtest_gmock; do
    median=$(header_median "$name")
    echo "| $name | $(seconds "$median") | $(awk -v a="$median" -v b="$empty" \
      'BEGIN { printf "%.2f", a - b }') |"
  done
  if [ "$builds" = 1 ]; then
    echo
    echo "| $tests tests in $files files, compile + link, -j$jobs | median s | each round s |"
    echo "|---|---|---|"
    for framework in harness gtest floor; do
      echo "| $framework | $(seconds "$(build_median "$framework")") | $(build_times "$framework") |"
    done
    ratio() { awk -v a="$(build_median "$1")" -v b="$(build_median "$2")" 'BEGIN { printf "%.3f", a / b }'; }
    echo "| ratio harness / gtest | $(ratio harness gtest) | aim: ≤ 0.15 |"
    echo "| ratio floor / gtest | $(ratio floor gtest) | the best any framework could do |"
    echo "| ratio harness / floor | $(ratio harness floor) | |"
  fi
} >"$results/summary.md"
cat "$results/summary.md"
