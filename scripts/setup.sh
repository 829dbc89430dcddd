#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Kelvoran.
# Runs apt-get as root, or through sudo for a normal user; does nothing when all is there.
set -euo pipefail

# qt6-translations-l10n: Qt's own buttons and dialogs in Japanese; libqt6svg6: Qt's SVG
# plugins, which draw the window's icon.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
          qt6-translations-l10n libqt6svg6 fonts-ipafont-gothic xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
