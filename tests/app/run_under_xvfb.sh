#!/bin/sh
# Runs a test program on a virtual X display with the platform plugin a desktop uses (xcb),
# so the window is a real X window. Exits 77, which CTest counts as skipped, when the
# virtual display cannot be had.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1 ||
   ! command -v xauth >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run, Xvfb or xauth is missing (apt-get install xvfb xauth)"
  exit 77
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
