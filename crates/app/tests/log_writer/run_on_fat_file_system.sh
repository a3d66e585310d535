#!/bin/sh
# Runs the selected tests of a suite with a small FAT file system, which folds letter case, mounted
# at BRENVOK_FAT_FS where only it can see it: the kernel's vfat driver on a loop device where it
# can be had, fusefat otherwise.
#   run_on_fat_file_system.sh EXECUTABLE [ARGUMENTS...]
# Exit status 77 (skipped) where no FAT file system can be mounted here (not root, no private
# mount namespace, neither driver, or no mkfs.vfat from dosfstools).
set -u

skip() {
  echo "skipped: $1"
  exit 77
}

[ "$(id -u)" = 0 ] || skip "mounting a FAT image needs root"
command -v unshare >/dev/null 2>&1 || skip "unshare is missing"
mkfs=$(command -v mkfs.vfat || command -v mkfs.fat) || skip "mkfs.vfat (dosfstools) is missing"

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/mount"
"$mkfs" -C "$work/fat.img" 4096 >/dev/null || exit 1

# Run in a private mount namespace: mounts the image at $work/mount, runs the rest of the command
# line (nothing: only tries the mount) and unmounts, which also ends a fusefat daemon. The mount
# vanishes with the namespace in any case.
in_namespace='
  work=$1
  shift
  mount -o loop -t vfat "$work/fat.img" "$work/mount" 2>/dev/null ||
    { command -v fusefat >/dev/null 2>&1 &&
      fusefat -o rw+ "$work/fat.img" "$work/mount" >/dev/null 2>&1; } || exit 1
  status=0
  if [ $# -gt 0 ]; then
    BRENVOK_FAT_FS="$work/mount" "$@"
    status=$?
  fi
  umount "$work/mount"
  exit $status
'
unshare --mount sh -c "$in_namespace" sh "$work" >/dev/null 2>&1 ||
  skip "no FAT file system can be mounted here (neither the vfat driver nor fusefat)"
unshare --mount sh -c "$in_namespace" sh "$work" "$@"
