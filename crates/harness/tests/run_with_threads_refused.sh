#!/bin/sh
# A run in which the system refuses every new thread must still run each test, on the main
# thread. Needs root to become a user whose process limit can be set to one; skips (77) otherwise.
set -u
fixture=$1
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! command -v prlimit >/dev/null; then
  echo "skipped: needs root, setpriv and prlimit"
  exit 77
fi
# LeakSanitizer needs a thread of its own at exit, which this limit refuses.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
output=$(sh -c 'echo "$$"; exec setpriv --reuid=65534 --regid=65534 --clear-groups \
  prlimit --nproc=1 -- "$0" --test-threads 4' "$fixture" 2>&1)
status=$?
pid=$(printf '%s\n' "$output" | head -n 1)
printf '%s\n' "$output"
fail() { echo "FAILED: $1"; exit 1; }
[ "$status" = 101 ] || fail "expected exit status 101, got $status"
printf '%s\n' "$output" | grep -q "^test passes \.\.\. ok$" || fail "the passing test did not run"
# The failure report names the thread that ran the test: the main thread, whose id is the pid.
printf '%s\n' "$output" | grep -q "^thread 'check_fails_after_printing' ($pid) failed at " ||
  fail "the failing test did not run on the main thread ($pid)"
echo "ok: both tests ran on the main thread"
