#!/usr/bin/env bash
# Speed of the harness against its peers on the same tests (whole-process wall time, hyperfine):
#   A  2,000 trivial tests              B  200 tests × 1 ms of CPU    C  200 tests × 5 ms of sleep
#   D  200 tests × a directory with 10 files (created, written, removed)
#   E  50 tests × 1,000 lines to std::cout (the harness captures them; every program's output
#      goes to /dev/null, hyperfine's default)
#   isolation: the harness's --isolate (2 at a time) against GoogleTest's tests as CTest runs them
#      from gtest_discover_tests (ctest -j2, a process per test), on A, B and D
#   E floor: the lines of E through the one std::cout from two plain threads, against one
#   isolation floor: 2,000 children forked, ended with _exit and reaped, 2 at a time, from a tiny
#      program, beside the harness's --isolate and its in-process run of A
# Each group is one hyperfine invocation with all its commands (so that they interleave), repeated
# REPEATS times; the summary gives the median of the repeats' medians and the ratios harness / peer.
# The 1-minute load average is recorded before every repeat: on a shared machine it says how far
# to trust the figures; so is the time a cache line takes between the first two processors and
# back (core_round_trip), which on a virtual machine changes with where its processors sit and
# weighs on every run whose threads share memory. Every command runs pinned to the processors of --cpus (default 0,1: the
# 2-core machine the comparison was first made on), so that a bigger machine gives comparable
# figures and other work on it takes less from the benchmark; --cpus all leaves them unpinned.
#
#   bench/speed/run.sh [--runs N] [--isolation-runs N] [--warmup N] [--repeats N] [--cpus LIST]
#                      [--groups "A B C D E iso_A iso_B iso_D floor_E floor_iso"]
#
# Builds into build-speed/ (or $SPEED_BUILD_DIR): RelWithDebInfo, g++, Ninja, without the
# project's tests (so that the CTest registrations of the isolation groups are made; see
# CMakeLists.txt), $SPEED_JOBS jobs (default 4). Results: build-speed/speed-results/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${SPEED_BUILD_DIR:-$root/build-speed}
results=$build_dir/speed-results
runs=10
isolation_runs=5
warmup=2
repeats=3
groups="A B C D E iso_A iso_B iso_D floor_E floor_iso"
cpus=0,1
while (($#)); do
  case $1 in
    --runs) runs=$2 && shift ;;
    --isolation-runs) isolation_runs=$2 && shift ;;
    --warmup) warmup=$2 && shift ;;
    --repeats) repeats=$2 && shift ;;
    --groups) groups=$2 && shift ;;
    --cpus) cpus=$2 && shift ;;
    *) echo "usage: $0 [--runs N] [--isolation-runs N] [--warmup N] [--repeats N] [--cpus LIST] [--groups LIST]" >&2
       exit 2 ;;
  esac
  shift
done
for tool in hyperfine jq cmake ninja g++ ctest; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2 && exit 2; }
done

# The harness's default run is what is measured: nothing from the caller's environment may change
# its thread count, capture or mode.
unset HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_BACKTRACE HARNESS_BOOTSTRAP HARNESS_ISOLATE \
  HARNESS_SHUFFLE HARNESS_SHUFFLE_SEED HARNESS_TEST_STACK_SIZE HARNESS_RETRIES HARNESS_REUSE_THREADS
pin=()
if [ "$cpus" != all ]; then
  command -v taskset >/dev/null || { echo "run.sh: taskset is needed for --cpus" >&2 && exit 2; }
  pin=(taskset -c "$cpus")
fi
# The harness's default thread count: the processors it may use.
threads=$("${pin[@]}" nproc)

echo "== configure and build in $build_dir"
mkdir -p "$build_dir"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DBRENVOK_BUILD_TESTS=OFF -DBRENVOK_SPEED_BENCH=ON >"$build_dir/configure.log" ||
  { cat "$build_dir/configure.log" >&2 && exit 1; }
grep 'bench/speed:' "$build_dir/configure.log" || true
available=$(ninja -C "$build_dir" -t targets all | sed -n 's/^\(speed_[a-z]*_[a-z0-9_]*\):.*/\1/p' | sort -u)
[ -n "$available" ] || { echo "run.sh: no speed programs (is GoogleTest installed?)" >&2 && exit 1; }
# shellcheck disable=SC2086 # one target a word
cmake --build "$build_dir" -j"${SPEED_JOBS:-4}" --target $available cout_threads fork_floor core_round_trip
has() { grep -qx "$1" <<<"$available"; }
peers=()
for peer in gtest catch2 doctest; do
  has "speed_trivial_$peer" && peers+=("$peer")
done
mkdir -p "$results"
rm -f "$results"/*.json "$results"/load.txt "$results"/summary.md

bin=$(printf '%q' "$build_dir/bin") # hyperfine -N splits commands as a shell would
ctest_dir=$(printf '%q' "$build_dir/bench/speed/ctest")
ours="harness ($threads threads)"
ours_one="harness (1 thread)"
ours_reused="harness (reused threads)"
isolated="harness --isolate (2 at a time)"
ctest_label="googletest, ctest -j2"

# measure GROUP RUNS LABEL COMMAND [LABEL COMMAND]...: REPEATS interleaved hyperfine runs.
measure() {
  local group=$1 count=$2 arguments=() repeat load
  shift 2
  while (($#)); do
    arguments+=(--command-name "$1" "$2")
    shift 2
  done
  for ((repeat = 1; repeat <= repeats; ++repeat)); do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    # Where the two processors are: threads that share memory pay a round trip per line.
    trip=$("${pin[@]}" "$build_dir/bin/core_round_trip" 2>/dev/null || echo "?")
    echo "$group $repeat $load $trip" >>"$results/load.txt"
    echo
    echo "== $group, run $repeat of $repeats (load average: $load; core round trip: $trip ns)"
    "${pin[@]}" hyperfine -N --style basic --warmup "$warmup" --runs "$count" \
      --export-json "$results/$group.run$repeat.json" "${arguments[@]}"
  done
}

# workload GROUP PROGRAM: the harness (default and 1 thread) and every peer on PROGRAM.
workload() {
  local group=$1 program=$2 commands=("$ours" "$bin/speed_${2}_harness"
    "$ours_one" "$bin/speed_${2}_harness --test-threads 1"
    "$ours_reused" "$bin/speed_${2}_harness_reused")
  for peer in "${peers[@]}"; do
    commands+=("$peer" "$bin/speed_${program}_$peer")
  done
  measure "$group" "$runs" "${commands[@]}"
}

# isolation GROUP PROGRAM: each test a process of its own, the harness's way and CTest's.
isolation() {
  HARNESS_BOOTSTRAP=1 measure "$1" "$isolation_runs" \
    "$isolated" "$bin/speed_${2}_harness -Zunstable-options --isolate --test-threads 2" \
    "$ctest_label" "ctest --test-dir $ctest_dir -j2 -L ^$2\$ --quiet"
}

for group in $groups; do
  case $group in
    A) workload A trivial ;;
    B) workload B spin ;;
    C) workload C sleep ;;
    D) workload D files ;;
    E) workload E print ;;
    iso_A) isolation iso_A trivial ;;
    iso_B) isolation iso_B spin ;;
    iso_D) isolation iso_D files ;;
    floor_E) measure floor_E "$runs" "two threads" "$bin/cout_threads 2" \
      "one thread" "$bin/cout_threads 1" ;;
    floor_iso) HARNESS_BOOTSTRAP=1 measure floor_iso "$isolation_runs" \
      "$isolated" "$bin/speed_trivial_harness -Zunstable-options --isolate --test-threads 2" \
      "fork floor" "$bin/fork_floor 2000 2" \
      "in process" "$bin/speed_trivial_harness --test-threads 2" ;;
    *) echo "run.sh: unknown group $group" >&2 && exit 2 ;;
  esac
done

# The median over the repeats of LABEL's median in GROUP, in seconds.
median() {
  jq -s --arg wanted "$2" '[.[].results[] | select(.command == $wanted) | .median] | sort
    | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end' \
    "$results/$1".run*.json
}
# "min–max" of the per-repeat ratio of A's median to B's in GROUP.
ratio_range() {
  jq -s -r --arg a "$2" --arg b "$3" '[.[] | .results
    | ((.[] | select(.command == $a) | .median) / (.[] | select(.command == $b) | .median))]
    | "\(min) \(max)"' "$results/$1".run*.json | awk '{ printf "%.2f–%.2f", $1, $2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
# "load / core round trip" of each repeat of GROUP.
loads() { awk -v g="$1" '$1 == g { printf "%s%s / %s ns", (n++ ? ", " : ""), $3, $6 }' "$results/load.txt"; }
measured() { compgen -G "$results/$1.run*.json" >/dev/null; }

declare -A names=([A]="A: 2,000 trivial" [B]="B: 200 × 1 ms CPU" [C]="C: 200 × 5 ms sleep"
  [D]="D: 200 × dir of 10 files" [E]="E: 50 × 1,000 lines" [iso_A]="isolation A"
  [iso_B]="isolation B" [iso_D]="isolation D")
summary=$results/summary.md
{
  echo "| workload | peer | peer ms | $ours ms | ratio | by run | $ours_one ms | ratio | by run | $ours_reused ms | ratio | by run | load (1 min) / core round trip |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for group in A B C D E; do
    measured "$group" || continue
    for peer in "${peers[@]}"; do
      p=$(median "$group" "$peer")
      h=$(median "$group" "$ours")
      h1=$(median "$group" "$ours_one")
      hr=$(median "$group" "$ours_reused")
      echo "| ${names[$group]} | $peer | $(ms "$p") | $(ms "$h") | **$(ratio "$h" "$p")** |" \
        "$(ratio_range "$group" "$ours" "$peer") | $(ms "$h1") | $(ratio "$h1" "$p") |" \
        "$(ratio_range "$group" "$ours_one" "$peer") | $(ms "$hr") | **$(ratio "$hr" "$p")** |" \
        "$(ratio_range "$group" "$ours_reused" "$peer") | $(loads "$group") |"
    done
  done
  echo
  echo "| isolation | $ctest_label ms | $isolated ms | ratio | by run | load (1 min) / core round trip |"
  echo "|---|---|---|---|---|---|"
  for group in iso_A iso_B iso_D; do
    measured "$group" || continue
    p=$(median "$group" "$ctest_label")
    h=$(median "$group" "$isolated")
    echo "| ${names[$group]} | $(ms "$p") | $(ms "$h") | **$(ratio "$h" "$p")** |" \
      "$(ratio_range "$group" "$isolated" "$ctest_label") | $(loads "$group") |"
  done
  if measured floor_E; then
    echo
    echo "| floor of E (50,000 lines through std::cout) | ms | ratio to one thread | by run | load (1 min) / core round trip |"
    echo "|---|---|---|---|---|"
    one=$(median floor_E "one thread")
    two=$(median floor_E "two threads")
    echo "| one thread | $(ms "$one") | 1.00 | | $(loads floor_E) |"
    echo "| two threads | $(ms "$two") | **$(ratio "$two" "$one")** |" \
      "$(ratio_range floor_E "two threads" "one thread") | |"
  fi
  if measured floor_iso; then
    echo
    echo "| isolation floor (A) | ms | isolated / this | by run | load (1 min) / core round trip |"
    echo "|---|---|---|---|---|"
    iso=$(median floor_iso "$isolated")
    for label in "fork floor" "in process"; do
      m=$(median floor_iso "$label")
      echo "| $label | $(ms "$m") | **$(ratio "$iso" "$m")** |" \
        "$(ratio_range floor_iso "$isolated" "$label") | $(loads floor_iso) |"
    done
    echo "| $isolated | $(ms "$iso") | 1.00 | | |"
  fi
} >"$summary"
echo
echo "== summary: $threads logical processors ($cpus), $repeats runs of each group, medians of their medians"
echo "   ($summary)"
cat "$summary"
