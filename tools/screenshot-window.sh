#!/bin/sh
# Starts the real window on a virtual X display, saves a picture of it and closes it.
# Usage: tools/screenshot-window.sh [path/to/kelvoran] [picture.png]
# Needs xvfb-run (Debian package xvfb) and a Japanese Gothic font (fonts-ipafont-gothic).
# The window reads and writes kelvoran.ini beside the program, as it does in use.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-"$here/build/src/app/kelvoran"}
picture=${2:-"$PWD/kelvoran-window.png"}

if [ ! -x "$program" ]; then
  echo "no program at $program; build it first (scripts/build.sh) or pass its path" >&2
  exit 1
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb)" >&2; exit 1; }

case $picture in /*) ;; *) picture="$PWD/$picture" ;; esac
rm -f "$picture"
KELVORAN_SCREENSHOT="$picture" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$program"
if [ ! -s "$picture" ]; then
  echo "the window left no picture at $picture" >&2
  exit 1
fi
echo "$picture"
