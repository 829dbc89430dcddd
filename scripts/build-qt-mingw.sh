#!/usr/bin/env bash
# Builds Qt 6 for 64-bit Windows (Core, Gui, Widgets, Test and the windows, offscreen and
# minimal platform plugins, as DLLs) with Debian's mingw-w64, from Debian's own qt6-base
# source package, into a folder kept between build folders and clones. Debian has no Qt
# for MinGW, and nothing but Debian's archive may be downloaded; the build takes some 40
# minutes on 2 cores, so it is done once: a run that finds the folder built does nothing.
# The last line of output is the folder's path, for scripts/build-windows.sh to take.
# The folder is PREFIX if given, else $KELVORAN_QT_MINGW, else
# ${XDG_CACHE_HOME:-~/.cache}/kelvoran/qt6-mingw-KEY, the key naming all that goes into
# it (the qt6-base version, the mingw-w64 g++ version, this script and the toolchain
# file), so that a change of any of them builds anew beside the old one.
# Usage: build-qt-mingw.sh [PREFIX]
#        build-qt-mingw.sh --print-prefix [PREFIX]   only prints the folder's path
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
self="$root/scripts/build-qt-mingw.sh"

print_only=false
if [ "${1:-}" = "--print-prefix" ]; then
  print_only=true
  shift
fi

started=$SECONDS
step() { echo "== $* (at $((SECONDS - started)) s)"; }

# qt6-base-dev: the host's Qt 6 CMake packages (Qt6HostInfo, Qt6CoreTools, Qt6GuiTools,
# Qt6WidgetsTools under /usr/lib/<multiarch>/cmake), which a cross build of Qt needs as
# QT_HOST_PATH; qt6-base-dev-tools: the host tools of the same version that the build
# runs (moc, rcc, uic, qlalr, tracegen, cmake_automoc_parser and syncqt.pl in
# /usr/lib/qt6/libexec); perl: syncqt.pl makes the module headers;
# g++-mingw-w64-x86-64-posix: the compilers of cmake/mingw-w64-x86_64.cmake;
# dpkg-dev: dpkg-source, with which apt-get source unpacks the sources and applies
# Debian's patches, and dpkg-architecture for the host's multiarch folder;
# cmake and ninja-build: Qt's own build, whose 950 steps Ninja schedules better than make.
packages=(cmake ninja-build perl dpkg-dev qt6-base-dev qt6-base-dev-tools
  g++-mingw-w64-x86-64-posix)
if $print_only; then
  # Only the path is printed on standard output, for the caller to capture.
  "$root/scripts/install-missing.sh" "${packages[@]}" >&2
else
  step "Installing what is missing"
  "$root/scripts/install-missing.sh" "${packages[@]}"
fi

# The sources are the very version of the host tools: Qt's cross build takes moc, rcc and
# uic from the host, and they must be the same Qt.
qt_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)"
gcc_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
script_hash="$(cat "$self" "$toolchain" | sha256sum | cut -c1-12)"
key="$(printf '%s_gcc%s_%s' "$qt_version" "$gcc_version" "$script_hash" | tr -c 'A-Za-z0-9._+\n-' '_')"
prefix="${1:-${KELVORAN_QT_MINGW:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvoran/qt6-mingw-$key}}"
prefix="$(realpath -m "$prefix")"
# Written into the folder last, so a folder that has it was built whole, and by what.
stamp="$prefix/kelvoran-qt-build.txt"

if $print_only; then
  echo "$prefix"
  exit 0
fi
if [ -e "$stamp" ] && grep -qxF "key: $key" "$stamp"; then
  echo "Qt for Windows is already built:"
  echo "$prefix"
  exit 0
fi
if [ -e "$prefix" ]; then
  # A folder given by name that holds something else, or a Qt of another key: replacing
  # it is for the user to decide.
  echo "$prefix exists but is not Qt built with key $key; remove it or name another folder" >&2
  exit 1
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
# apt-get source reads the archive's source indexes, which Debian's images leave out
# (Types: deb only). The entry added names the same archive, suites and components as the
# binary one: no other place to download from.
# (The index is read into a variable first: grep -q ends at the first match, and under
# pipefail the writer's broken pipe would read as "not found".)
has_source() {
  local sources
  sources="$(apt-cache showsrc --only-source qt6-base 2>/dev/null || true)"
  grep -qxF "Version: $qt_version" <<<"$sources"
}
if ! has_source; then
  if ! grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      /etc/apt/sources.list.d/*.sources; then
    if [ -e /etc/apt/sources.list.d/debian.sources ]; then
      step "Adding Debian's source packages to apt (/etc/apt/sources.list.d/debian-src.sources)"
      { echo "# Debian's source packages, for the same archive, suites and components as"
        echo "# debian.sources: Kelvoran's scripts/build-qt-mingw.sh fetches qt6-base with apt-get source."
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources
      } | $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      step "Adding Debian's source packages to apt (/etc/apt/sources.list.d/debian-src.list)"
      { echo "# Debian's source packages, for the same archive as sources.list: Kelvoran's"
        echo "# scripts/build-qt-mingw.sh fetches qt6-base with apt-get source."
        sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list
      } | $sudo tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
  fi
  $sudo apt-get update -qq
  if ! has_source; then
    echo "Debian's archive has no qt6-base $qt_version source, the version of the installed" >&2
    echo "qt6-base-dev-tools: upgrade qt6-base-dev and qt6-base-dev-tools and run this again" >&2
    exit 1
  fi
fi

mkdir -p "$(dirname "$prefix")"
# Sources, build tree and the installed copy, on the prefix's file system so that the
# rename into place is one step; some 3 GB while the build runs, removed after.
work="$(mktemp -d "$(dirname "$prefix")/qt6-mingw-build.XXXXXX")"
log="$work/log"
failed() {
  # The log outlives the scratch folder: a failed 40-minute build must say why.
  cp "$log" "$prefix.failed.log" 2>/dev/null || true
  tail -n 60 "$log" >&2 || true
  echo "Building Qt for Windows failed; the whole log: $prefix.failed.log" >&2
  rm -rf "$work"
}
trap failed EXIT

step "Fetching the qt6-base $qt_version sources with apt-get source (log: $log)"
mkdir "$work/src"
# apt-get source unpacks the sources and applies Debian's patches (CVE fixes among them).
(cd "$work/src" && apt-get source -q "qt6-base=$qt_version") >>"$log" 2>&1
src="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')"

# Nothing of the caller's environment goes into Qt's flags: a host CFLAGS, or an LDFLAGS
# with the -static of Kelvoran's own programs, would change what is built.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
configure=(
  cmake -S "$src" -B "$work/build" -G Ninja
  # The project's own mingw-w64 compilers (posix threads), so Qt and Kelvoran are built
  # by the same compiler and runtime.
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  # Installed under the final path (with DESTDIR below), so no path written into the
  # installed files names the scratch folder.
  -DCMAKE_INSTALL_PREFIX="$prefix"
  # The host's Qt of the same version: its moc, rcc and uic run during the build, and
  # programs built against this Qt later find them through this path too.
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake"
  # Qt as DLLs: Qt is LGPL, and the program has to be linkable against another Qt.
  -DBUILD_SHARED_LIBS=ON
  -DCMAKE_BUILD_TYPE=Release
  # The GCC, libstdc++ and winpthread runtimes linked into each Qt DLL and plugin, as
  # Kelvoran's programs link them (-static in the top CMakeLists): the zip then carries
  # no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll, which the programs
  # themselves do not use. Qt's own static_runtime feature is for static Qt builds only.
  # Safe here: x86_64 unwinds with SEH tables, so exceptions pass between modules, and
  # each module's runtime allocates through the one msvcrt.dll.
  -DCMAKE_SHARED_LINKER_FLAGS=-static
  -DCMAKE_MODULE_LINKER_FLAGS=-static
  -DCMAKE_EXE_LINKER_FLAGS=-static
  # Qt itself only: its examples and tests would double the build time.
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  # Qt's bundled copies of the libraries: the mingw-w64 tree has no Windows builds of most
  # of them (and libz-mingw-w64's zlib would be one more DLL to ship), and no host
  # library may stand in for a Windows one.
  -DFEATURE_pkg_config=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_libb2=OFF
  -DFEATURE_system_textmarkdownreader=OFF
  # FreeType on: the offscreen platform plugin, on which the window's Qt Test suites run
  # with no display (tests/app), is built only with it.
  -DFEATURE_freetype=ON
  # The window's tests drive it with Qt Test on Windows too.
  -DFEATURE_testlib=ON
  # Modules the window does not use: off, for a shorter build and a smaller zip.
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_xml=OFF
  # OpenGL off as configure's -no-opengl does it: FEATURE_opengl=OFF alone leaves dynamic
  # OpenGL (dynamicgl) on, and the windows platform plugin then does not compile
  # (QOpenGLStaticContext not declared).
  -DINPUT_opengl=no
  # Neither pen tablets, JPEG images nor zstd-compressed resources are used by the window.
  -DFEATURE_tabletevent=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_zstd=OFF
  # The Direct2D platform plugin is a second Windows plugin that nobody would load.
  -DFEATURE_direct2d=OFF
  # With DirectWrite 3 on, the windows platform plugin does not link with mingw-w64 10
  # (undefined QWindowsDirectWriteFontDatabase); GDI and DirectWrite 2 draw the text.
  -DFEATURE_directwrite3=OFF
)

step "Configuring (log: $log)"
echo "${configure[*]}" >>"$log"
"${configure[@]}" >>"$log" 2>&1
step "Building with $(nproc) jobs (log: $log)"
cmake --build "$work/build" -j"$(nproc)" >>"$log" 2>&1
step "Installing"
DESTDIR="$work/destdir" cmake --install "$work/build" >>"$log" 2>&1
{
  echo "key: $key"
  echo "Qt for 64-bit Windows, built by Kelvoran's scripts/build-qt-mingw.sh from Debian's"
  echo "qt6-base $qt_version with g++-mingw-w64-x86-64-posix $gcc_version, configured with:"
  echo "${configure[*]}"
} >"$work/destdir$prefix/kelvoran-qt-build.txt"
cp "$log" "$prefix.log"
# In place in one rename, so an interrupted build leaves no half Qt; of two builds at
# once, the first to finish wins and the other one's copy goes.
mv -T "$work/destdir$prefix" "$prefix" 2>/dev/null || true
trap - EXIT
rm -rf "$work"
[ -e "$stamp" ] || { echo "No Qt at $prefix after the build" >&2; exit 1; }
step "Done: $(du -sh "$prefix" | cut -f1) (build log: $prefix.log)"
echo "$prefix"
