#!/usr/bin/env bash
# kelvoran-pack.exe under Wine beside the other programs of a Windows desktop
# (tests/cli/windows/other_program.cpp, a Windows program of this build):
# 1. a CAD program saving a 100 MB drawing in place over and over while batches read it:
#    every save succeeds, and each batch converts one whole state of the drawing, fails it
#    as changed, or skips it as no drawing when it found it emptied by a save;
# 2. a 100 MB source cut short from outside while the batch has it open: that file fails
#    as changed, the others convert, and the batch ends with its summary and exit 1;
# 3. previous outputs and backups held open for a moment are waited for, one held for
#    longer fails as held open and survives with its backup;
# 4. a scanner that opens every new or changed output for 50 to 500 ms: 2,000 drawings
#    converted twice (the second run making the backups) without a failure;
# 5. a read-only previous output and a read-only backup fail their files, both survive
#    byte for byte, the other files convert.
# Usage: windows_handles_test.sh WINE_RUN WINEPREFIX PACK_EXE OTHER_PROGRAM_EXE GENERATOR_EXE SAMPLES
set -u
wine_run="$1" prefix="$2" pack_exe="$3" other_exe="$4" generate_exe="$5" samples="$6"

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-wine-handles.XXXXXX")"
trap 'touch "$work/stop"; wait; rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/wine_test_common.sh"
other() { "$wine_run" "$prefix" "$other_exe" "$@"; }
generate() { "$wine_run" "$prefix" "$generate_exe" "$@" >/dev/null; }
# Waits (up to a minute) for a file that a program in the background makes.
await() {
  for _ in $(seq 600); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
everyday() {
  mkdir -p "$1"
  cp "$samples/jww/plan-v600.jww" "$samples/jww/site-v700.jww" "$samples/jwc/floor.jwc" \
     "$samples/jws/door.jws" "$samples/jwk/north.jwk" "$1/"
}

# 1. The CAD program saves in place while batches read its drawing.
mkdir -p "$work/cad/states" "$work/cad/src" "$work/cad/expected/a" "$work/cad/expected/b"
generate jww 100M "$(winpath "$work/cad/states/a.jww")" 1 || fail "cannot generate the first state"
generate jww 100M "$(winpath "$work/cad/states/b.jww")" 2 || fail "cannot generate the second state"
for state in a b; do
  wpack -q -o "$(winpath "$work/cad/expected/$state")" "$(winpath "$work/cad/states/$state.jww")" ||
    fail "state $state does not convert"
done
cp "$work/cad/states/a.jww" "$work/cad/src/big.jww"
rm -f "$work/stop"
other save "$(winpath "$work/cad/src/big.jww")" "$(winpath "$work/cad/states/a.jww")" \
  "$(winpath "$work/cad/states/b.jww")" "$(winpath "$work/stop")" >"$work/cad/saves.txt" 2>&1 &
saver=$!
converted=0 changed=0 empty=0
for run in 1 2 3 4 5; do
  out="$work/cad/out$run"
  mkdir -p "$out"
  wpack -o "$(winpath "$out")" "$(winpath "$work/cad/src/big.jww")" >"$work/cad/run$run.txt" 2>&1
  status=$?
  if [ "$status" -eq 0 ] && [ -e "$out/big.jww" ]; then
    if cmp -s "$out/big.jww" "$work/cad/expected/a/a.jww" || cmp -s "$out/big.jww" "$work/cad/expected/b/b.jww"; then
      converted=$((converted + 1))
    else
      fail "CAD run $run converted a drawing that is neither state"
    fi
  elif [ "$status" -eq 0 ] && grep -q "skipped .*big.jww: wrong signature" "$work/cad/run$run.txt"; then
    # Opened at the moment a save had emptied it, and not yet written when looked at again:
    # the file as it was then, and nothing is written.
    empty=$((empty + 1))
    [ -z "$(ls -A "$out")" ] || fail "CAD run $run skipped the file but left $(ls -A "$out")"
  elif [ "$status" -eq 1 ] && grep -q "the file changed while it was converted" "$work/cad/run$run.txt"; then
    changed=$((changed + 1))
    [ -z "$(ls -A "$out")" ] || fail "CAD run $run failed the file but left $(ls -A "$out")"
  else
    fail "CAD run $run: exit $status: $(cat "$work/cad/run$run.txt")"
  fi
done
touch "$work/stop"
wait "$saver" || fail "the CAD program could not save: $(cat "$work/cad/saves.txt")"
echo "CAD saves: $(tail -1 "$work/cad/saves.txt"); batches: $converted converted, $changed failed as changed, $empty seen empty"
rm -rf "$work/cad"

# 2. A large source cut short from outside while it is open in the batch (read, or walked
#    after its read): by another program, Linux's truncate, as soon as the batch's Wine
#    process holds the file open.
cut_when_open() {
  local pid="" fd
  for _ in $(seq 3000); do
    [ -n "$pid" ] || pid="$(pgrep -f "^$pack_exe" | head -1)"
    if [ -n "$pid" ]; then
      for fd in /proc/"$pid"/fd/*; do
        if [ "$(readlink "$fd" 2>/dev/null)" = "$1" ]; then
          truncate -s 30000000 "$1"
          echo cut
          return 0
        fi
      done
    fi
    sleep 0.002
  done
  echo "never open"
}
generate jww 100M "$(winpath "$work/big.jww")" 3 || fail "cannot generate the large drawing"
# The watcher polls, and a loaded machine can read the whole file between two looks: such a
# trial is a batch that converted the whole file, and another is run, until three cuts.
cuts=0
for trial in $(seq 10); do
  [ "$cuts" -lt 3 ] || break
  src="$work/cut$trial/src" out="$work/cut$trial/out"
  everyday "$src"
  mkdir -p "$out"
  cp "$work/big.jww" "$src/a-big.jww"
  cut_when_open "$src/a-big.jww" >"$work/cut-done.txt" &
  wpack -j 2 -o "$(winpath "$out")" "$(winpath "$src")" >"$work/cut.txt" 2>&1
  status=$?
  wait
  [ "$status" -eq 0 ] || [ "$status" -eq 1 ] || fail "cut $trial: exit $status: $(cat "$work/cut.txt")"
  if ! grep -q "cut" "$work/cut-done.txt"; then
    [ "$status" -eq 0 ] || fail "cut $trial: not cut, but exit $status: $(cat "$work/cut.txt")"
    echo "cut $trial: the file was read before it was seen open; again"
    rm -rf "$work/cut$trial"
    continue
  fi
  cuts=$((cuts + 1))
  grep -Eq "^(5|6) converted, 0 skipped" "$work/cut.txt" ||
    fail "cut $trial: the other files did not all convert, or no summary: $(cat "$work/cut.txt")"
  if [ "$status" -eq 1 ]; then
    grep -Eq "failed .*a-big.jww: (the file changed while it was converted|cannot read)" "$work/cut.txt" ||
      fail "cut $trial: the cut file failed for another reason: $(cat "$work/cut.txt")"
  fi
  echo "cut $trial: exit $status: $(grep 'a-big.jww' "$work/cut.txt" | sed 's/.*a-big.jww//' | cut -c1-60)"
  rm -rf "$work/cut$trial"
done
[ "$cuts" -eq 3 ] || fail "only $cuts of 10 batches were caught with the file open"
rm -f "$work/big.jww"

# 3. Outputs and backups held open for a moment are waited for; one held longer fails.
src="$work/held/src" out="$work/held/out"
everyday "$src"
mkdir -p "$out"
for run in 1 2; do wpack -q -o "$(winpath "$out")" "$(winpath "$src")" || fail "held: run $run exited $?"; done
rm -f "$work/held/ready"
other hold 700 "$(winpath "$work/held/ready")" "$(winpath "$out/plan-v600.jww")" "$(winpath "$out/floor.BAK")" &
await "$work/held/ready" || fail "held: the files were not opened"
wpack -o "$(winpath "$out")" "$(winpath "$src")" >"$work/held.txt" 2>&1 ||
  fail "held for 0.7 s: exit $?: $(cat "$work/held.txt")"
wait
before="$(sums "$out" | grep 'plan-v600')"
rm -f "$work/held/ready"
other hold 6000 "$(winpath "$work/held/ready")" "$(winpath "$out/plan-v600.jww")" &
await "$work/held/ready" || fail "held: the file was not opened"
wpack -o "$(winpath "$out")" --report "$(winpath "$work/held/report.json")" "$(winpath "$src")" >"$work/held.txt" 2>&1
status=$?
wait
[ "$status" -eq 1 ] || fail "held for 6 s: exit $status, expected 1: $(cat "$work/held.txt")"
grep -q "failed .*plan-v600.jww: another program has the previous output .*plan-v600.jww.* open" "$work/held.txt" ||
  fail "held for 6 s: the reason does not say so: $(cat "$work/held.txt")"
grep -q '"held-open"' "$work/held/report.json" || fail "held for 6 s: no held-open in the report"
grep -q "4 converted, 0 skipped, 1 failed" "$work/held.txt" || fail "held for 6 s: $(cat "$work/held.txt")"
[ "$(sums "$out" | grep 'plan-v600')" = "$before" ] || fail "held for 6 s: the held output or its backup changed"
rm -rf "$work/held"

# 4. A scanner opens every new or changed output for a moment.
generate --typical 2000 "$(winpath "$work/typical")" || fail "cannot generate the drawings"
mkdir -p "$work/scanned"
rm -f "$work/stop"
other scan "$(winpath "$work/scanned")" "$(winpath "$work/stop")" >"$work/scan.txt" 2>&1 &
scanner=$!
for run in 1 2; do
  wpack -j 2 -o "$(winpath "$work/scanned")" "$(winpath "$work/typical")" >"$work/scan-run.txt" 2>&1 ||
    fail "scanned run $run exited $?: $(grep -v '^converted' "$work/scan-run.txt" | head -5)"
done
touch "$work/stop"
wait "$scanner"
echo "scanner: $(cat "$work/scan.txt")"
[ "$(find "$work/scanned" -name '*.BAK' | wc -l)" -eq 2000 ] || fail "the scanned runs made no 2,000 backups"
[ "$(find "$work/scanned" -type f | wc -l)" -eq 4000 ] || fail "the scanned runs left other files"
rm -rf "$work/typical" "$work/scanned"

# 5. A read-only previous output and a read-only backup are left as they are.
src="$work/ro/src" out="$work/ro/out"
everyday "$src"
mkdir -p "$out"
for run in 1 2; do wpack -q -o "$(winpath "$out")" "$(winpath "$src")" || fail "read-only: run $run exited $?"; done
other read-only "$(winpath "$out/plan-v600.jww")" "$(winpath "$out/floor.BAK")" || fail "cannot mark read-only"
before="$(sums "$out" | grep -E 'plan-v600|floor')"
wpack -o "$(winpath "$out")" "$(winpath "$src")" >"$work/ro.txt" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "read-only: exit $status, expected 1: $(cat "$work/ro.txt")"
grep -q "failed .*plan-v600.jww: the previous output .*plan-v600.jww is read-only and was left as it is" "$work/ro.txt" ||
  fail "read-only output: $(cat "$work/ro.txt")"
grep -q "failed .*floor.jwc: the backup .*floor.BAK is read-only and was left as it is" "$work/ro.txt" ||
  fail "read-only backup: $(cat "$work/ro.txt")"
grep -q "3 converted, 0 skipped, 2 failed" "$work/ro.txt" || fail "read-only: $(cat "$work/ro.txt")"
[ "$(sums "$out" | grep -E 'plan-v600|floor')" = "$before" ] || fail "a read-only file or its partner changed"
chmod -R u+w "$work/ro"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
