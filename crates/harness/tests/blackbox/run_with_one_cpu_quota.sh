#!/bin/sh
# Runs a program inside a new control group whose CPU quota is one CPU, as a container limited to
# one CPU would.
#   run_with_one_cpu_quota.sh PROGRAM [ARGUMENTS...]
# Exit status 77 when no control group can be made here (not root, no writable cgroup file system).
set -u
name=brenvok_cpu_quota_$$
if [ -w /sys/fs/cgroup/cpu ] && [ -f /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
  group=/sys/fs/cgroup/cpu/$name
  mkdir "$group" 2>/dev/null || exit 77
  echo 100000 >"$group/cpu.cfs_period_us" && echo 100000 >"$group/cpu.cfs_quota_us" || {
    rmdir "$group"
    exit 77
  }
elif [ -f /sys/fs/cgroup/cgroup.controllers ] && [ -w /sys/fs/cgroup ]; then
  group=/sys/fs/cgroup/$name
  grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null ||
    echo +cpu >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || exit 77
  mkdir "$group" 2>/dev/null || exit 77
  echo "100000 100000" >"$group/cpu.max" || {
    rmdir "$group"
    exit 77
  }
else
  exit 77
fi
sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group" "$@"
status=$?
rmdir "$group" 2>/dev/null
exit $status
