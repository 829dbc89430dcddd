#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Kelvoran.
# Runs apt-get as root, or through sudo for a normal user; does nothing when all is there.
set -euo pipefail

# qt6-translations-l10n: Qt's own buttons and dialogs in Japanese; libqt6svg6: Qt's SVG
# plugins, which draw the window's icon.
# nlohmann-json3-dev: kelvoran-pack's JSON report; scdoc: the man pages; file and dpkg-dev:
# cpack -G DEB tells the programs among the files with file and computes the package's
# Depends from them with dpkg-shlibdeps;
# desktop-file-utils, shared-mime-info and bash-completion: the tests check the desktop
# entry, the MIME types and the completion with the tools the desktop and bash use.
# exfatprogs, exfat-fuse and fuse3: a test mounts an exFAT disk image (case-insensitive
# names, as on USB disks and Windows) and runs a batch on it.
# parallel and jq: a test runs docs/scale-out.md's recipe, which spreads the batch with GNU
# parallel and merges the reports with jq.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
          qt6-translations-l10n libqt6svg6 fonts-ipafont-gothic xvfb xauth nlohmann-json3-dev
          scdoc dpkg-dev file desktop-file-utils shared-mime-info bash-completion
          exfatprogs exfat-fuse fuse3 parallel jq)
"$(dirname "$0")/install-missing.sh" "${packages[@]}"
