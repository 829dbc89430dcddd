#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to cross-build Kelvoran for Windows, and
# with --wine what it lacks to run the Windows tests. Runs apt-get as root, or through
# sudo for a normal user; does nothing when all is there.
# Usage: setup-windows.sh [--wine]
set -euo pipefail

# g++-mingw-w64-x86-64-posix: the cross compilers of cmake/mingw-w64-x86_64.cmake (the
# posix thread variant, for std::thread) with the mingw-w64 headers and binutils;
# googletest: the GoogleTest sources, built once for Windows by build-windows.sh;
# nlohmann-json3-dev: kelvoran-pack's JSON report (headers only, used from the host);
# cmake and make: the build itself (CPack makes the zip without a zip program).
packages=(cmake make g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev)
# The window, built when a Qt for mingw-w64 is there (see build-windows.sh):
# qt6-base-dev and qt6-base-dev-tools: the host's Qt of the same version, whose moc and
# rcc (and the CMake files that find them) serve the cross build;
# qt6-translations-l10n: Qt's own translations, the same files on every system;
# librsvg2-bin and icoutils: the icon, drawn from data/kelvoran.svg (rsvg-convert), packed
# into the .ico of kelvoran.exe (icotool) and read back from it by the tests (wrestool).
packages+=(qt6-base-dev qt6-base-dev-tools qt6-translations-l10n librsvg2-bin icoutils)
if [ "${1:-}" = "--wine" ]; then
  # wine and wine64: ctest runs the 64-bit .exe files under Wine; 32-bit Wine is not needed.
  packages+=(wine wine64)
  # The real kelvoran.exe on a virtual display (tests/app/windows_window_test.sh): xvfb and
  # xauth the display, xdotool the keyboard and mouse, xclip the clipboard a message box
  # is copied to, x11-apps (xwd) pictures of the screen, fonts-ipafont-gothic the Japanese
  # faces Wine's prefix maps Windows' own to.
  packages+=(xvfb xauth xdotool xclip x11-apps fonts-ipafont-gothic)
fi
"$(dirname "$0")/install-missing.sh" "${packages[@]}"
