#!/usr/bin/env bash
# Builds and checks the example consumers the ways a project brings in the harness: the installed
# CMake package, add_subdirectory of this checkout, and FetchContent from this repository (a
# file:// URL, no network). Every configure runs with -Wdev and fails on any CMake warning; a
# harness-only consumer must compile none of the log writer's sources.
# Then a plain Makefile builds a test program with pkg-config against the same install.
#   tools/check_consumers.sh INSTALL_PREFIX [--debian-packages]
# INSTALL_PREFIX holds `cmake --install` of a build of this repository. With --debian-packages,
# `cpack -G DEB` in a library-only build makes the Debian packages, which are installed on this
# machine (root), used by the CMake consumer and the Makefile, and removed again.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
install_prefix="$(cd "$1" && pwd)"
debian_packages="${2:-}"
cd "$repo"

# Fails when a log holds a CMake warning of any kind (the discovery step after a build is CMake
# too, so build logs count).
no_cmake_warnings() {
  if grep -E -q "CMake (Deprecation )?Warning" "$1"; then
    cat "$1"
    echo "CMake warnings in $1" >&2
    return 1
  fi
}

# cmake configure with developer warnings on.
configure() {
  local log="$1"
  shift
  cmake -Wdev -G Ninja "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
  no_cmake_warnings "$log"
}

# Builds verbosely into DIR/build.log.
build() {
  local dir="$1"
  cmake --build "$dir" -v >"$dir/build.log" 2>&1 || { cat "$dir/build.log"; return 1; }
  no_cmake_warnings "$dir/build.log"
}

# A harness-only consumer's build commands name no source of the log writer.
build_harness_only() {
  local dir="$1"
  build "$dir"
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
build "$out/both"
ctest --test-dir "$out/both" --output-on-failure

echo "-- a plain Makefile, the harness found by pkg-config"
mkdir -p "$out/pkgconfig"
PKG_CONFIG_PATH="$install_prefix/lib/pkgconfig" make -C examples/pkgconfig OUT="$repo/$out/pkgconfig" check

if [[ $debian_packages != --debian-packages ]]; then
  exit 0
fi

echo "-- the Debian packages of a library-only build, installed on this machine"
configure "$out/library.configure.log" -S "$repo" -B "$out/library" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVOK_BUILD_TESTS=OFF -DBRENVOK_BUILD_BENCHMARKS=OFF
build "$out/library"
(cd "$out/library" && cpack -G DEB -B "$repo/$out/deb")
debs=("$out"/deb/*.deb)
for deb in "${debs[@]}"; do
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
done
names=(libharness-dev libbrenvok-logging-dev)
# Removed whatever happens, so that later legs and reruns find the machine as it was.
trap 'dpkg -r "${names[@]}" >/dev/null || true' EXIT
dpkg -i "${debs[@]}"
for name in "${names[@]}"; do
  test -f "/usr/share/doc/$name/copyright"
done
pkg-config --modversion harness brenvok-logging
configure "$out/debian.configure.log" -S examples/consumer -B "$out/debian"
grep -E '^(harness|brenvok_logging)_DIR:PATH=/usr/lib/' "$out/debian/CMakeCache.txt"
build "$out/debian"
ctest --test-dir "$out/debian" --output-on-failure
mkdir -p "$out/debian-pkgconfig"
make -C examples/pkgconfig OUT="$repo/$out/debian-pkgconfig" check
dpkg -r "${names[@]}"
trap - EXIT
if dpkg-query -W -f='${Status}\n' "${names[@]}" 2>/dev/null | grep -q "install ok installed"; then
  echo "the Debian packages are still installed" >&2
  exit 1
fi
