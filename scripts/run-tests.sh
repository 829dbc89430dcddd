#!/usr/bin/env bash
# The whole test suite, twice: a normal build and one with AddressSanitizer and
# UndefinedBehaviorSanitizer. A failure in either fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)")

"$root/scripts/build.sh" "$root/build-asan" -DKELVORAN_SANITIZE=ON
(cd "$root/build-asan" && ctest --output-on-failure -j"$(nproc)")
