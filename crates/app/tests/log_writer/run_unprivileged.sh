#!/bin/sh
# Runs the selected tests of a suite as an unprivileged user, since root ignores file permissions.
#   run_unprivileged.sh EXECUTABLE [ARGUMENTS...]
# As root it drops to uid/gid 65534 with setpriv; as anyone else it runs the suite directly.
# Exit status 77 (skipped) when root cannot drop its privileges here.
set -u
executable=$1
shift

if [ "$(id -u)" != 0 ]; then
  exec "$executable" "$@"
fi
if ! command -v setpriv >/dev/null 2>&1; then
  echo "skipped: setpriv is not installed, so root cannot drop its privileges"
  exit 77
fi

# A copy of the program and a temporary directory that the unprivileged user can reach, wherever
# the build tree lives.
work=$(mktemp -d /tmp/brenvok_unprivileged.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
cp "$executable" "$work/suite"
chmod 755 "$work" "$work/suite"
chown 65534:65534 "$work/tmp"

if ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  echo "skipped: setpriv cannot switch to uid 65534 here"
  exit 77
fi
cd "$work" && TMPDIR="$work/tmp" setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$work/suite" "$@"
