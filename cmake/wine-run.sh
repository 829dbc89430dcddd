#!/usr/bin/env bash
# Runs a Windows program under Wine in the given Wine prefix, making the prefix on first
# use; the cross build's CMAKE_CROSSCOMPILING_EMULATOR, so ctest and gtest_discover_tests
# start the .exe files through it. Without a program it only makes the prefix.
# Usage: wine-run.sh WINEPREFIX [PROGRAM.exe ARGS...]
set -u
# Wine takes an absolute prefix only.
WINEPREFIX="$(realpath -m "$1")"
export WINEPREFIX
shift
# No fixme and err lines of Wine's own in the tests' output.
export WINEDEBUG=-all
# Wine turns Windows file names into Unix ones through the locale's character set: under no
# locale at all (a minimal machine where LANG is not set) that is ASCII, and every Japanese
# name fails. C.UTF-8 is built into Debian's C library, so it is there on every machine.
export LC_ALL=C.UTF-8
unset LANGUAGE
# Wine would offer to download and install Mono and Gecko into a new prefix: no program
# here needs .NET or a browser engine, and the offer is a dialog that nobody answers.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Console programs only: no window, whether or not the caller has a display.
unset DISPLAY WAYLAND_DISPLAY

ready="$WINEPREFIX/.kelvoran-ready"
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # ctest -j starts several programs at once: one of them makes the prefix, the others
  # wait for it. wineserver -w waits until the new registry is on disk.
  (
    flock 9
    if [ ! -e "$ready" ]; then
      echo "Making the Wine prefix $WINEPREFIX (log: $WINEPREFIX.log)" >&2
      if ! { wineboot --init && wineserver -w; } >"$WINEPREFIX.log" 2>&1 </dev/null; then
        cat "$WINEPREFIX.log" >&2
        exit 1
      fi
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock" || exit 1
fi
[ $# -gt 0 ] || exit 0

# The program's output goes to files, not straight to the caller's pipes: the wineserver
# and the Wine services that the first program of a session starts would inherit those
# pipes and hold them open for seconds after it ends, and ctest waits for their end.
# Windows programs end lines with CR LF; the CRs go, or gtest_discover_tests would read
# "Suite.\r" as the name of each suite.
out="$(mktemp "${TMPDIR:-/tmp}/kelvoran-wine-out.XXXXXX")" || exit 1
err="$(mktemp "${TMPDIR:-/tmp}/kelvoran-wine-err.XXXXXX")" || exit 1
show() {
  sed 's/\r$//' "$out"
  sed 's/\r$//' "$err" >&2
  rm -f "$out" "$err"
}
wine "$@" >"$out" 2>"$err"
status=$?
# Now and then Wine itself fails around a program, and the exit status is lost:
# - its loader fails an assertion while the wine process ends, after the program has run
#   to its end ("Inconsistency detected by ld.so: dl-fini.c");
# - the wineserver goes away under a starting program (it ends a few seconds after its
#   last client, and a client that connects in that moment is cut off: "wine client
#   error:0: recvmsg: Connection reset by peer", or the write or connect of it).
# That is Wine's fault, not the program's: the program is run once more, and the second
# run's status counts. A program's own failure never prints these lines.
if [ $status -ne 0 ] && grep -Eq "Inconsistency detected by ld.so: dl-fini.c|^wine client error:" "$err"; then
  echo "wine-run.sh: Wine failed around the program ($(grep -Em1 "Inconsistency detected|^wine client error:" "$err")); running it once more" >&2
  wine "$@" >"$out" 2>"$err"
  status=$?
fi
show
exit $status
