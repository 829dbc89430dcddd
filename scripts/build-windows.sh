#!/usr/bin/env bash
# Cross-builds Kelvoran for 64-bit Windows into the folder given (default: build-windows)
# and makes the zip of kelvoran-pack.exe there (kelvoran-VERSION-win64.zip). Names of
# targets after the folder build only those, and no zip. Needs no Wine:
# scripts/test-windows.sh runs the tests.
# KELVORAN_LINUX_BUILD names a Linux build of the same tree that the Windows program's
# outputs are compared with (tests/cli/windows_pack_test.sh). KELVORAN_QT_MINGW names the
# prefix of a Qt 6 built for mingw-w64 (see below): the window is then built too, with its
# tests and its place in the zip.
# Usage: build-windows.sh [BUILD_DIR] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-windows}"
shift || true
toolchain="$root/cmake/mingw-w64-x86_64.cmake"

started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }

step "Installing what is missing"
"$root/scripts/setup-windows.sh"

# GoogleTest for Windows, built once from Debian's sources and kept between build folders
# and clones, so that a fresh build folder does not spend a minute on it. The key names
# all that goes into it: another GoogleTest, another compiler or another toolchain file
# builds anew.
gtest_version="$(dpkg-query -W -f='${Version}' googletest)"
gcc_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
toolchain_hash="$(sha256sum "$toolchain" | cut -c1-12)"
key="$(printf '%s_gcc%s_%s' "$gtest_version" "$gcc_version" "$toolchain_hash" | tr -c 'A-Za-z0-9._+\n-' '_')"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/kelvoran"
gtest="$cache_root/googletest-mingw-$key"
if [ ! -e "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  step "Building GoogleTest for Windows into $gtest"
  mkdir -p "$cache_root"
  work="$(mktemp -d "$cache_root/googletest-mingw-build.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  if ! { cmake -S /usr/src/googletest -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/prefix" &&
          cmake --build "$work/build" -j"$(nproc)" &&
          cmake --install "$work/build"; } >"$work/log" 2>&1; then
    cat "$work/log" >&2
    exit 1
  fi
  # In place in one rename, so an interrupted build leaves no half cache; of two builds
  # at once, the first to finish wins and the other one's copy goes.
  mv -T "$work/prefix" "$gtest" 2>/dev/null || true
  rm -rf "$work"
  trap - EXIT
fi

# The window needs a Qt built for mingw-w64: KELVORAN_QT_MINGW's, else the one
# scripts/build-qt-mingw.sh keeps in the cache, built here first when it is missing (once,
# 40 to 60 minutes on 2 cores; a second run finds it). KELVORAN_BUILD_QT=0 takes the cached
# one only when it is there, as the README's test command does; without a Qt the window is
# left out, and the build says so in its last lines.
qt="${KELVORAN_QT_MINGW:-}"
if [ -z "$qt" ]; then
  if [ "${KELVORAN_BUILD_QT:-1}" = 0 ]; then
    cached="$("$root/scripts/build-qt-mingw.sh" --print-prefix)"
    if [ -e "$cached/kelvoran-qt-build.txt" ]; then qt="$cached"; fi
  else
    step "Qt for Windows (scripts/build-qt-mingw.sh): built once, then found in the cache"
    qt="$("$root/scripts/build-qt-mingw.sh" | tail -n 1)"
  fi
fi
app=(-DKELVORAN_BUILD_APP=OFF)
if [ -n "$qt" ]; then
  step "The window is built too, with the Qt for Windows in $qt"
  app=(-DKELVORAN_BUILD_APP=ON -DKELVORAN_QT_MINGW="$qt")
fi

step "Configuring $dir"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${app[@]}" -DKELVORAN_BUILD_BENCHMARKS=OFF -DKELVORAN_FUZZ=OFF \
  -DGTest_DIR="$gtest/lib/cmake/GTest" -DKELVORAN_LINUX_BUILD="${KELVORAN_LINUX_BUILD:-}" >/dev/null

if [ $# -gt 0 ]; then
  step "Building $*"
  cmake --build "$dir" -j"$(nproc)" --target "$@"
  step "Done"
  [ -n "$qt" ] || echo "NOTE: without a Qt for mingw-w64 the window's targets do not exist (scripts/build-qt-mingw.sh)"
  exit 0
fi
step "Building"
cmake --build "$dir" -j"$(nproc)"
step "Making the zip"
(cd "$dir" && cpack -G ZIP >/dev/null)
ls "$dir"/kelvoran-*-win64.zip
step "Done"
if [ -z "$qt" ]; then
  echo "NOTE: the window (kelvoran.exe) was NOT built for Windows, and the zip holds the command line only:"
  echo "      there is no Qt for mingw-w64. Build it once with scripts/build-qt-mingw.sh (40 to 60 minutes"
  echo "      on 2 cores, kept in $("$root/scripts/build-qt-mingw.sh" --print-prefix)),"
  echo "      or run this without KELVORAN_BUILD_QT=0; KELVORAN_QT_MINGW names a Qt built elsewhere."
fi
