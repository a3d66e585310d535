#!/usr/bin/env bash
# Builds and checks the example consumers the ways a project brings in the harness: the installed
# CMake package, add_subdirectory of this checkout, and FetchContent from this repository (a
# file:// URL, no network). Every configure runs with -Wdev and fails on any CMake warning; a
# harness-only consumer must compile none of the log writer's sources.
# Then a plain Makefile builds a test program with pkg-config against the same install.
#   tools/check_consumers.sh INSTALL_PREFIX
# INSTALL_PREFIX holds `cmake --install` of a build of this repository.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
install_prefix="$(cd "$1" && pwd)"
cd "$repo"

# cmake configure with developer warnings on; any "CMake Warning" fails.
configure() {
  local log="$1"
  shift
  cmake -Wdev -G Ninja "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
  if grep -q "CMake Warning" "$log"; then
    cat "$log"
    echo "configuring $* gave CMake warnings" >&2
    return 1
  fi
}

# Builds verbosely; a harness-only consumer's commands name no source of the log writer.
build_harness_only() {
  local dir="$1"
  cmake --build "$dir" -v >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; return 1; }
  if grep -E 'crates/app/' "$dir/build.log"; then
    echo "a harness-only consumer ($dir) compiled the log writer" >&2
    return 1
  fi
}

consumer=examples/harness_only
out=build-consumers
rm -rf "$out"
mkdir -p "$out"

echo "-- harness-only consumer: the installed CMake package"
configure "$out/package.configure.log" -S "$consumer" -B "$out/package" \
  -DHARNESS_FROM=package -DCMAKE_PREFIX_PATH="$install_prefix" -DCONSUMER_HANGING_TEST=ON
build_harness_only "$out/package"
python3 "$consumer/check_consumer.py" "$out/package"

echo "-- harness-only consumer: add_subdirectory of this checkout"
configure "$out/subdirectory.configure.log" -S "$consumer" -B "$out/subdirectory" \
  -DHARNESS_FROM=subdirectory -DBRENVOK_SOURCE_DIR="$repo" -DCONSUMER_HANGING_TEST=ON
build_harness_only "$out/subdirectory"
python3 "$consumer/check_consumer.py" "$out/subdirectory"

echo "-- harness-only consumer: FetchContent from this repository"
configure "$out/fetchcontent.configure.log" -S "$consumer" -B "$out/fetchcontent" \
  -DHARNESS_FROM=fetchcontent -DBRENVOK_GIT_REPOSITORY="file://$repo" \
  -DBRENVOK_GIT_TAG="$(git rev-parse HEAD)"
build_harness_only "$out/fetchcontent"
python3 "$consumer/check_consumer.py" "$out/fetchcontent"

echo "-- the consumer of both packages, configured with developer warnings"
configure "$out/both.configure.log" -S examples/consumer -B "$out/both" \
  -DCMAKE_PREFIX_PATH="$install_prefix"
cmake --build "$out/both"
ctest --test-dir "$out/both" --output-on-failure

echo "-- a plain Makefile, the harness found by pkg-config"
mkdir -p "$out/pkgconfig"
PKG_CONFIG_PATH="$install_prefix/lib/pkgconfig" make -C examples/pkgconfig OUT="$repo/$out/pkgconfig" check

