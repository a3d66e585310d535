#!/usr/bin/env bash
# Times the same 200 trivial tests side by side with hyperfine, at the same parallelism:
#   (a) in isolation: one child process per test (--isolate)
#   (b) in process: a thread per test (the default)
#   (c) one CTest test per harness test (harness_discover_tests), run by ctest -jN
#   (d) the machine's floor for a process per test: 200 runs of /bin/true, N at a time
#
#   bench/isolation/run.sh [BUILD_DIR] [--jobs N] [--runs N]
#
# BUILD_DIR is a configured default-preset build (default: build). The harness is installed from
# it into BUILD_DIR/isolation-bench/prefix and this folder is built against it as a project of its
# own, so that its 200 CTest tests stay out of the project's test run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=build
jobs=2
runs=20
while [[ $# -gt 0 ]]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "$build" && pwd)
work=$build/isolation-bench

cmake --build "$build" --target harness >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null

program=$work/build/trivial_tests
export HARNESS_BOOTSTRAP=1
hyperfine --warmup 3 --runs "$runs" --export-markdown "$work/results.md" \
  --command-name "(a) isolated, --test-threads $jobs" \
  "$program -Zunstable-options --isolate --test-threads $jobs" \
  --command-name "(b) in process, --test-threads $jobs" \
  "$program --test-threads $jobs" \
  --command-name "(c) ctest -j$jobs" \
  "ctest --test-dir $work/build -j$jobs --quiet" \
  --command-name "(d) floor: 200 x /bin/true, $jobs at a time" \
  "seq 200 | xargs -P$jobs -n1 /bin/true"
echo "table: $work/results.md"
