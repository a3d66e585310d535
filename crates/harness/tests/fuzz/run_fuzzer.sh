#!/bin/sh
# Runs the command-line fuzzer, already built, for a bounded time on a copy of the seed corpus, so
# that the committed corpus only changes by hand. Fails on any crash, sanitizer report or hang, and
# keeps the input that caused it.
#
#   run_fuzzer.sh FUZZER [SECONDS]      (default 60 seconds; one worker)
#
# A kept input reproduces with: FUZZER INPUT_FILE
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 FUZZER [SECONDS]" >&2
  exit 2
fi
fuzzer=$1
seconds=${2:-60}
case $seconds in
  '' | *[!0-9]* | 0 | 0*)
    # libFuzzer reads 0 as "no limit".
    echo "$0: SECONDS must be a whole number above 0, not '$seconds'" >&2
    exit 2
    ;;
esac
if [ ! -x "$fuzzer" ]; then
  echo "$0: no fuzzer at $fuzzer (build it with: cmake --preset fuzz &&" \
    "cmake --build --preset fuzz --target command_line_fuzzer)" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/command_line_fuzzer.XXXXXX")
mkdir "$work/corpus" "$work/artifacts"
cp "$here"/corpus/* "$work/corpus/"
count_files() { find "$1" -type f | wc -l; }
seeds=$(count_files "$work/corpus")

# libFuzzer's own exit status says whether it found something; the log gives the summary.
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$fuzzer" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -max_len=512 \
  -print_final_stats=1 \
  -dict="$here/command_line.dict" \
  -artifact_prefix="$work/artifacts/" \
  "$work/corpus" >"$work/fuzzer.log" 2>&1 || status=$?

last_status=$(grep -E '^#[0-9]+' "$work/fuzzer.log" | tail -n 1 || true)
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzzer.log")
elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/fuzzer.log")
echo "command_line_fuzzer: ${runs:-?} executions in ${elapsed:-?} s from $seeds seeds"
echo "  last status: ${last_status:-none}"
echo "  corpus grew: $seeds -> $(count_files "$work/corpus") inputs"

found=$(ls "$work/artifacts")
if [ "$status" -ne 0 ] || [ -n "$found" ]; then
  echo "command_line_fuzzer FAILED (status $status); the end of its log:" >&2
  tail -n 60 "$work/fuzzer.log" >&2
  for artifact in $found; do
    echo "kept input: $work/artifacts/$artifact" >&2
    od -c "$work/artifacts/$artifact" | head -n 20 >&2
  done
  exit 1
fi
rm -rf "$work"
echo "command_line_fuzzer: no crash, sanitizer report or hang"
