#!/bin/sh
# Runs the selected tests of a suite with two small tmpfs mounts that only it can see: an empty
# one to fill up (BRENVOK_SMALL_FS) and a read-only one holding a log directory
# (BRENVOK_READ_ONLY_FS).
#   run_on_small_file_systems.sh EXECUTABLE [ARGUMENTS...]
# Exit status 77 (skipped) where a private mount namespace cannot be had (not root, or a
# container that forbids it).
set -u

if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null 2>&1 ||
  ! unshare --mount sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs "$d" &&
      umount "$d" && rmdir "$d"' >/dev/null 2>&1; then
  echo "skipped: mounting a tmpfs in a private mount namespace needs root and unshare --mount"
  exit 77
fi

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/small" "$work/read_only"

# The mounts vanish with the namespace when the suite ends.
unshare --mount sh -c '
  set -e
  work=$1
  shift
  mount -t tmpfs -o size=256k,mode=0755 tmpfs "$work/small"
  mount -t tmpfs -o size=256k,mode=0755 tmpfs "$work/read_only"
  mkdir "$work/read_only/logs"
  printf "read-only active\n" >"$work/read_only/logs/brenvok.log"
  printf "read-only archive\n" >"$work/read_only/logs/brenvok.log.1"
  mount -o remount,ro "$work/read_only"
  export BRENVOK_SMALL_FS="$work/small" BRENVOK_READ_ONLY_FS="$work/read_only"
  exec "$@"
' sh "$work" "$@"
