#!/bin/sh
# Runs the selected tests of the fault-injection suite with FAULT_STRACE naming a strace that can
# trace and tamper with a child here.
#   run_with_strace.sh EXECUTABLE [ARGUMENTS...]
# Exit status 77 (skipped) where strace is missing or ptrace is not allowed.
set -u

strace=$(command -v strace 2>/dev/null) || strace=
if [ -z "$strace" ]; then
  echo "skipped: strace is not installed"
  exit 77
fi
if ! "$strace" -f -qq -o /dev/null -e inject=getpid:error=EPERM:when=1 true >/dev/null 2>&1; then
  echo "skipped: strace cannot trace and tamper with a child here (ptrace not permitted)"
  exit 77
fi
FAULT_STRACE=$strace exec "$@"
