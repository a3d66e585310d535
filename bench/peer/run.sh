#!/usr/bin/env bash
# Our harness against GoogleTest (and Catch2, where Debian's catch2 is installed) on the same
# tests, each group timed side by side with hyperfine
# (whole-process wall time). Every group is measured in several rounds, so that a burst of load
# from elsewhere shows up as a spread between rounds instead of silently skewing one command;
# the summary gives pooled medians, the ratio of the pooled medians and its range over rounds.
#
#   bench/peer/run.sh [--small | --check-eq-only] [--no-compile] [--rounds N] [--runs N]
#                     [--compile-runs N] [--gtest-compile-runs N]
#
#   --small                 skip the 10,000-test programs (their GoogleTest source takes minutes)
#   --check-eq-only         only the header costs and the 10,000 check_eq tests (compile and run)
#   --no-compile            build the 10,000-test programs without timing their compilation
#   --rounds N              rounds of every run-time comparison (default 10)
#   --runs N                timed runs of each program per round (default 10; half that, but at
#                           least 5, for the 200 waiting tests)
#   --compile-runs N        timed builds of the harness's 10,000-test program (default 3)
#   --gtest-compile-runs N  timed builds of GoogleTest's and Catch2's (default 1: each takes over
#                           ten minutes; 0 keeps the figure of an earlier run in the results
#                           folder)
#
# Builds into build-peer/ (or $PEER_BUILD_DIR) with the default preset's settings: RelWithDebInfo,
# g++, Ninja, two jobs at most. Results go to build-peer/peer-results/ as JSON and Markdown.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${PEER_BUILD_DIR:-$root/build-peer}
results=$build_dir/peer-results
large=1
others=1  # the groups other than check_eq
time_compile=1
rounds=10
runs=10
compile_runs=3
gtest_compile_runs=1
usage="usage: $0 [--small] [--no-compile] [--rounds N] [--runs N] [--compile-runs N]"
usage+=" [--gtest-compile-runs N]"
while (($#)); do
  case $1 in
    --small) large=0 ;;
    --check-eq-only) others=0 ;;
    --no-compile) time_compile=0 ;;
    --rounds) rounds=$2 && shift ;;
    --runs) runs=$2 && shift ;;
    --compile-runs) compile_runs=$2 && shift ;;
    --gtest-compile-runs) gtest_compile_runs=$2 && shift ;;
    *) echo "$usage" >&2 && exit 2 ;;
  esac
  shift
done
slow_runs=$((runs / 2 > 5 ? runs / 2 : (runs < 5 ? runs : 5)))

for tool in hyperfine jq cmake ninja g++; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2 && exit 2; }
done

# The harness's default run is what is measured: nothing from the caller's environment may change
# its thread count or capture.
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_BOOTSTRAP \
  HARNESS_SHUFFLE HARNESS_SHUFFLE_SEED
threads=$(nproc)

echo "== configure and build in $build_dir"
large_option=$([ "$large" = 1 ] && echo ON || echo OFF)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DBRENVOK_PEER_BENCH_LARGE="$large_option" >/dev/null
cmake --build "$build_dir" -j2 --target \
  logging_tests logging_tests_gtest sleeping_tests_harness sleeping_tests_gtest bare_threads \
  harness header_only_harness header_only_gtest
# Catch2's programs exist only where its package is installed.
catch2=$([ "$large" = 1 ] && ninja -C "$build_dir" -t targets all | grep -q '^check_eq_tests_catch2:' &&
  echo 1 || echo 0)
[ "$catch2" = 1 ] && cmake --build "$build_dir" -j2 --target header_only_catch2
mkdir -p "$results"
rm -f "$results"/*.round*.* "$results/summary.md" "$results"/header_*.json

# The object file that the build makes of SOURCE (a path suffix).
object_of() {
  jq -r --arg source "$1" '.[] | select(.file | endswith($source))
    | .command | capture(" -o (?<object>[^ ]+) ").object' "$build_dir/compile_commands.json"
}

# Builds to time: NAME TARGET SOURCE RUNS, each compiling and linking TARGET from its SOURCE with
# everything else built (the build's own commands, one job). They are timed in rounds, one build
# of each program per round, so that load from elsewhere falls on all of them alike; the last
# build of each is the one the run-time rounds then use. 0 runs keeps the figures of an earlier
# run in the results folder and only builds.
builds=()
add_build() { builds+=("$1 $2 $3 $4"); }
time_builds() {
  local most=0 entry name target source count object round
  for entry in "${builds[@]}"; do
    read -r name target source count <<<"$entry"
    ((count > most)) && most=$count
    if [ "$count" = 0 ]; then
      echo "== $name: $target not timed again"
      cmake --build "$build_dir" -j2 --target "$target"
    else
      rm -f "$results/$name".build*.json
    fi
  done
  for ((round = 1; round <= most; ++round)); do
    for entry in "${builds[@]}"; do
      read -r name target source count <<<"$entry"
      ((round <= count)) || continue
      object=$(object_of "$source")
      [ -n "$object" ] || { echo "run.sh: no object file for $source" >&2 && exit 1; }
      echo
      echo "== $name: $target, build $round of $count"
      hyperfine --style basic --runs 1 \
        --prepare "rm -f $(printf '%q' "$build_dir/$object")" \
        --export-json "$results/$name.build$round.json" \
        --command-name "$target" "ninja -C $(printf '%q' "$build_dir") -j1 $target"
    done
  done
}

# What including the header alone costs a file: 10 compiles of a file that includes only it.
for which in harness gtest $([ "$catch2" = 1 ] && echo catch2); do
  object=$(object_of "/header_only_$which.cpp")
  hyperfine --style basic --runs 10 --warmup 1 \
    --prepare "rm -f $(printf '%q' "$build_dir/$object")" \
    --export-json "$results/header_$which.json" \
    --command-name "$which" "ninja -C $(printf '%q' "$build_dir") -j1 header_only_$which"
done

if [ "$large" = 1 ]; then
  peer_runs=$gtest_compile_runs
  if [ "$time_compile" = 1 ]; then
    if [ "$others" = 1 ]; then
      add_build compile_10000_harness trivial_tests_harness /trivial_tests_harness.cpp \
        "$compile_runs"
      add_build compile_10000_gtest trivial_tests_gtest /trivial_tests_gtest.cpp "$peer_runs"
    fi
    add_build compile_check_eq_harness check_eq_tests_harness /check_eq_tests_harness.cpp \
      "$compile_runs"
    add_build compile_check_eq_gtest check_eq_tests_gtest /check_eq_tests_gtest.cpp "$peer_runs"
    if [ "$catch2" = 1 ]; then
      # Its main() is a file of its own, built once beforehand: only the tests' file is timed.
      ninja -C "$build_dir" "$(object_of /catch2_main.cpp)"
      add_build compile_check_eq_catch2 check_eq_tests_catch2 /check_eq_tests_catch2.cpp \
        "$peer_runs"
    fi
    time_builds
  else
    cmake --build "$build_dir" -j2 --target check_eq_tests_harness check_eq_tests_gtest \
      $([ "$catch2" = 1 ] && echo check_eq_tests_catch2) \
      $([ "$others" = 1 ] && echo trivial_tests_harness trivial_tests_gtest)
  fi
fi

bin=$(printf '%q' "$build_dir/bin") # hyperfine -N splits commands as a shell would

# compare NAME ROUND RUNS WARMUP LABEL COMMAND [LABEL COMMAND]...
compare() {
  local name=$1 round=$2 count=$3 warmup=$4
  shift 4
  local arguments=()
  while (($#)); do
    arguments+=(--command-name "$1" "$2")
    shift 2
  done
  echo
  echo "== $name, round $round of $rounds"
  hyperfine -N --style basic --runs "$count" --warmup "$warmup" \
    --export-json "$results/$name.round$round.json" \
    --export-markdown "$results/$name.round$round.md" "${arguments[@]}"
}

ours="harness (default, $threads threads)"
floor="bare threads ($threads at a time, completion queue)"
oldest="bare threads ($threads at a time, join oldest)"
for ((round = 1; round <= rounds; ++round)); do
  if [ "$large" = 1 ]; then
    check_eq_commands=("$floor" "$bin/bare_threads 10000" "$ours" "$bin/check_eq_tests_harness"
      googletest "$bin/check_eq_tests_gtest")
    [ "$catch2" = 0 ] || check_eq_commands+=(catch2 "$bin/check_eq_tests_catch2")
    compare check_eq_10000 "$round" "$runs" 2 "${check_eq_commands[@]}"
  fi
  [ "$others" = 1 ] || continue
  compare five_logging_tests "$round" "$runs" 3 \
    "$ours" "$bin/logging_tests" \
    "harness (1 thread)" "$bin/logging_tests --test-threads 1" \
    "googletest" "$bin/logging_tests_gtest"
  compare sleeping_200 "$round" "$slow_runs" 1 \
    "$ours" "$bin/sleeping_tests_harness" \
    "harness (1 thread)" "$bin/sleeping_tests_harness --test-threads 1" \
    "googletest" "$bin/sleeping_tests_gtest"
  if [ "$large" = 1 ]; then
    compare trivial_10000 "$round" "$runs" 2 \
      "$floor" "$bin/bare_threads 10000" \
      "$oldest" "$bin/bare_threads 10000 $threads oldest" \
      "$ours" "$bin/trivial_tests_harness" \
      "googletest" "$bin/trivial_tests_gtest"
    # What each framework adds to five tests that do nothing, apart from starting up: five
    # selected against none selected, in the same programs.
    five=(trivial_00000 trivial_00001 trivial_00002 trivial_00003 trivial_00004)
    compare five_trivial "$round" "$runs" 3 \
      "$ours, 5 selected" "$bin/trivial_tests_harness --exact ${five[*]}" \
      "$ours, none selected" "$bin/trivial_tests_harness --exact none" \
      "googletest, 5 selected" "$bin/trivial_tests_gtest --gtest_filter=$(printf 'peer.%s:' "${five[@]}")" \
      "googletest, none selected" "$bin/trivial_tests_gtest --gtest_filter=none"
  fi
done

# The median, in seconds, of every timed run of LABEL in the files of group NAME.
median() {
  jq -s --arg wanted "$2" '[.[].results[] | select(.command == $wanted) | .times[]] | sort
    | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
    "$results/$1".*json
}
# The fastest of every timed run of LABEL in group NAME: the run least disturbed by other load.
fastest() {
  jq -s --arg wanted "$2" '[.[].results[] | select(.command == $wanted) | .times[]] | min' \
    "$results/$1".*json
}
# Mean CPU time (user + system), in seconds, of LABEL over the rounds of NAME.
cpu() {
  jq -s --arg wanted "$2" '[.[].results[] | select(.command == $wanted) | .user + .system]
    | add / length' "$results/$1".*json
}
# "min–max" of the per-round ratio of the medians of A and B ÷ DIVISOR in group NAME.
round_ratios() {
  jq -s -r --arg a "$2" --arg b "$3" --argjson divisor "$4" '[.[] | .results
    | ((.[] | select(.command == $a) | .median) * $divisor
       / (.[] | select(.command == $b) | .median))]
    | "\(min) \(max)"' "$results/$1".round*.json | awk '{ printf "%.2f–%.2f", $1, $2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
seconds() { awk -v s="$1" 'BEGIN { printf "%.1f", s }'; }

# row NAME A B AIM [DIVISOR]: the comparison of A against B (divided by DIVISOR) in group NAME.
row() {
  local name=$1 a=$2 b=$3 aim=$4 divisor=${5:-1}
  local ma mb
  ma=$(median "$name" "$a")
  mb=$(median "$name" "$b")
  mb=$(awk -v m="$mb" -v d="$divisor" 'BEGIN { print m / d }')
  echo "| $name | $a | $(ms "$ma") | $(ms "$(fastest "$name" "$a")") |" \
    "$(ms "$(cpu "$name" "$a")") | $b$([ "$divisor" = 1 ] || echo " ÷ $divisor") | $(ms "$mb") |" \
    "$(ratio "$ma" "$mb") | $(round_ratios "$name" "$a" "$b" "$divisor") | $aim |"
}

# The median, in seconds, of the timed builds of NAME, and their count.
build_median() {
  jq -s '[.[].results[0].times[]] | sort
    | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
    "$results/$1".build*.json
}
built() { compgen -G "$results/$1.build*.json" >/dev/null; }
# build_row NAME LABEL: the median of NAME's timed builds, each round's time, and their count.
build_row() {
  echo "| $2 | $(seconds "$(build_median "$1")") |" \
    "$(jq -s -r '[.[].results[0].times[0] * 10 | round / 10] | map(tostring) | join(", ")' \
      "$results/$1".build*.json) |"
}
build_ratio() { ratio "$(build_median "$1")" "$(build_median "$2")"; }

summary=$results/summary.md
{
  echo "| group | command | median ms | fastest ms | CPU ms | against | median ms | ratio" \
    "| ratio by round | aim |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  if [ "$others" = 1 ]; then
    row five_logging_tests "$ours" googletest "≤ 1.00"
    row five_logging_tests "harness (1 thread)" googletest "—"
    row sleeping_200 "$ours" googletest "≈ 1.00" "$threads"
    row sleeping_200 "harness (1 thread)" googletest "—"
  fi
  if [ "$large" = 1 ]; then
    row check_eq_10000 "$ours" "$floor" "≤ 1.20"
    row check_eq_10000 googletest "$floor" "—"
    [ "$catch2" = 0 ] || row check_eq_10000 catch2 "$floor" "—"
  fi
  if [ "$large" = 1 ] && [ "$others" = 1 ]; then
    row trivial_10000 "$ours" "$floor" "≤ 1.20"
    row trivial_10000 "$ours" "$oldest" "—"
    row trivial_10000 "googletest" "$floor" "—"
    row five_trivial "$ours, 5 selected" "$ours, none selected" "—"
    row five_trivial "googletest, 5 selected" "googletest, none selected" "—"
    for command in "$floor" "$oldest"; do
      echo "| trivial_10000 | $command | $(ms "$(median trivial_10000 "$command")") |" \
        "$(ms "$(fastest trivial_10000 "$command")") | $(ms "$(cpu trivial_10000 "$command")") |" \
        "| | | | |"
    done
    added() {
      awk -v a="$(median five_trivial "$1, 5 selected")" -v b="$(median five_trivial "$1, none selected")" \
        'BEGIN { printf "%.2f", (a - b) * 1000 }'
    }
    echo
    echo "Five trivial tests cost (median with five selected − median with none selected):" \
      "harness $(added "$ours") ms, googletest $(added googletest) ms."
  fi
  echo
  echo "| compile of a file that only includes the header (10 runs) | median s |"
  echo "|---|---|"
  for which in harness gtest $([ "$catch2" = 1 ] && echo catch2); do
    echo "| $which | $(jq -r '.results[0].median * 100 | round / 100' "$results/header_$which.json") |"
  done
  if [ "$large" = 1 ]; then
    echo
    echo "| build of 10,000 tests (compile + link, 1 job) | median s | each build, in round order (s) |"
    echo "|---|---|---|"
    for build in compile_10000_harness compile_10000_gtest compile_check_eq_harness \
      compile_check_eq_gtest compile_check_eq_catch2; do
      if built "$build"; then
        build_row "$build" "${build#compile_}"
      fi
    done
    if built compile_10000_gtest && built compile_10000_harness; then
      echo "| ratio 10000_harness / 10000_gtest | $(build_ratio compile_10000_harness compile_10000_gtest) | aim: a fraction |"
    fi
    if built compile_check_eq_gtest && built compile_check_eq_harness; then
      echo "| ratio check_eq_harness / check_eq_gtest | $(build_ratio compile_check_eq_harness compile_check_eq_gtest) | aim: ≤ 0.15 |"
    fi
    if built compile_check_eq_catch2 && built compile_check_eq_harness; then
      echo "| ratio check_eq_harness / check_eq_catch2 | $(build_ratio compile_check_eq_harness compile_check_eq_catch2) | aim: < 1 |"
    fi
  fi
} >"$summary"
echo
echo "== summary: $threads logical processors, $rounds rounds ($summary)"
cat "$summary"
