#!/usr/bin/env bash
# Builds Kelvoran for Windows (scripts/build-windows.sh) and runs its tests with ctest,
# every .exe under Wine, in a Wine prefix inside the build folder (cmake/wine-run.sh):
# no display, no dialog, nothing of ~/.wine. Names of targets after the folder build only
# those and run only their tests (kelvoran_packing_tests, or kelvoran-pack for the check
# of its DLLs).
# Usage: test-windows.sh [BUILD_DIR] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-windows}"
shift || true

"$root/scripts/setup-windows.sh" --wine
"$root/scripts/build-windows.sh" "$dir" "$@"

# Wine maps file names through the locale's character set; the tests' Japanese names need a
# UTF-8 one whatever the caller has (cmake/wine-run.sh sets the same for each program).
export LC_ALL=C.UTF-8
unset LANGUAGE
started=$SECONDS
prefix="$(sed -n 's/^KELVORAN_WINEPREFIX:PATH=//p' "$dir/CMakeCache.txt")"
echo "== Making the Wine prefix $prefix"
"$root/cmake/wine-run.sh" "$prefix"
echo "== Running the tests under Wine (at $((SECONDS - started)) s)"
labels=()
if [ $# -gt 0 ]; then
  labels=(-L "^($(IFS='|'; echo "$*"))\$")
fi
# One wineserver for the whole run, kept until its end: left to itself it ends a few
# seconds after its last program, and a program that starts in that moment is cut off
# ("wine client error ... Connection reset by peer"), which is Wine's race, not a test's.
WINEPREFIX="$(realpath -m "$prefix")" WINEDEBUG=-all wineserver -p || true
status=0
(cd "$dir" && ctest --output-on-failure -j"$(nproc)" "${labels[@]}") || status=$?
# Nothing of the run is left behind: the kept wineserver ends with its programs.
WINEPREFIX="$(realpath -m "$prefix")" wineserver -k || true
WINEPREFIX="$(realpath -m "$prefix")" wineserver -w || true
echo "== Done (at $((SECONDS - started)) s)"
if [ $# -eq 0 ] && [ ! -e "$dir/src/app/kelvoran.exe" ]; then
  echo "NOTE: the window's tests for Windows were SKIPPED: there is no Qt for mingw-w64 to build the window"
  echo "      with. scripts/build-qt-mingw.sh builds it once (40 to 60 minutes on 2 cores); then run this again."
fi
exit $status
