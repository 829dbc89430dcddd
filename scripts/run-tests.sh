#!/usr/bin/env bash
# The whole test suite, three times: a normal build, one with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build (cross-built with mingw-w64) under Wine,
# whose program is also compared with the normal build's. A failure in any fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)")

"$root/scripts/build.sh" "$root/build-asan" -DKELVORAN_SANITIZE=ON
(cd "$root/build-asan" && ctest --output-on-failure -j"$(nproc)")

# The Windows build, its tests under Wine, and the Windows programs against the Linux build.
# The window for Windows needs Qt built for mingw-w64, which takes 40 to 60 minutes on 2
# cores: it is not built here, or a run on a fresh machine would take well past 75 minutes.
# When scripts/build-qt-mingw.sh has built it, the window and its tests are part of the run;
# when not, the run says so at its end.
KELVORAN_BUILD_QT=0 KELVORAN_LINUX_BUILD="$root/build" "$root/scripts/test-windows.sh" "$root/build-windows"
