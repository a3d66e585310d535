#!/bin/sh
# Counts the system calls of one write_log_line call and of one baseline call with `strace -c`:
# the difference between runs of 2000 and 1000 calls, so start-up and the first call's mkdir and
# create drop out.
#   bench/count_syscalls.sh [BUILD_DIR] [MAX_BYTES]
# MAX_BYTES defaults to "never rotate"; 0 rotates on every call.
set -eu
build=${1:-build}
max_bytes=${2:-18446744073709551615}
probe="$build/bin/syscall_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # WHICH CALLS: prints "syscall count" lines
  rm -rf "$work/logs"
  strace -f -c -o "$work/trace" "$probe" "$1" "$work/logs" "$2" "$max_bytes"
  # Columns: % time, seconds, usecs/call, calls, [errors,] syscall.
  awk '$NF ~ /^[a-z_0-9]+$/ && $NF != "syscall" && $NF != "total" { print $NF, $4 }' \
    "$work/trace" | sort
}

for which in ours baseline; do
  count "$which" 1000 >"$work/small"
  count "$which" 2000 >"$work/large"
  echo "== $which: system calls per call"
  join -a 2 -e 0 -o 0,1.2,2.2 "$work/small" "$work/large" |
    awk '{ per = ($3 - $2) / 1000; if (per > 0) printf "  %-12s %g\n", $1, per }'
done
