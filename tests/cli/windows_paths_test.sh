#!/usr/bin/env bash
# kelvoran-pack.exe under Wine on the names Windows rewrites and on the "\\?\" form: folders
# whose names end in a dot or a space (as a NAS or a disk written on another system holds
# them, made here from the Unix side) are read as listed, never as the folder without the
# dot, and their outputs are refused with the reason, from a listing, the command line or a
# --files-from list alike; the "\\?\" form works for sources, -o, -r and --relative-to;
# --relative-to finds its folder in any case; a device name as the output folder, or as a
# folder below it, is said to be one; printed paths use '\' alone; the exit codes are 0, 1, 2.
# Usage: windows_paths_test.sh WINE_RUN WINEPREFIX PACK_EXE SAMPLES
set -u
wine_run="$1" prefix="$2" pack_exe="$3" samples="$4"

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-wine-paths.XXXXXX")"
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/wine_test_common.sh"
same() { cmp -s "$1" "$2"; }

# Two different drawings, and what each becomes when it is read from a plain name.
a_drawing="$samples/jww/plan-v600.jww" b_drawing="$samples/jww/site-v700.jww"
mkdir -p "$work/ref-a" "$work/ref-b" "$work/plain"
cp "$a_drawing" "$work/plain/a.jww"
cp "$b_drawing" "$work/plain/b.jww"
wpack -q -o "$(winpath "$work/ref-a")" "$(winpath "$work/plain/a.jww")" || fail "the plain drawing a did not convert"
wpack -q -o "$(winpath "$work/ref-b")" "$(winpath "$work/plain/b.jww")" || fail "the plain drawing b did not convert"
same "$work/ref-a/a.jww" "$work/ref-b/b.jww" && fail "the two drawings pack alike: they cannot tell a file from another"

mkdir -p "$work/src/a" "$work/src/a." "$work/src/ABC Co., Ltd." "$work/src/trail " "$work/out" "$work/single"
cp "$a_drawing" "$work/src/a/x.jww"
cp "$b_drawing" "$work/src/a./x.jww"
cp "$b_drawing" "$work/src/ABC Co., Ltd./y.jww"
cp "$a_drawing" "$work/src/trail /z.jww"
src="$(winpath "$work/src")"

# 1. The tree with -r: a/x.jww is converted from its own drawing; the three below names
#    ending in a dot or a space are refused, with the reason, and nothing is written for
#    them; nothing is "named twice"; exit 1 for the refusals.
check_tree() {  # OUTPUT_FOLDER LOG STATUS WHAT
  local out="$1" log="$2" status="$3" what="$4"
  [ "$status" -eq 1 ] || fail "$what: exit $status, expected 1"
  same "$out/a/x.jww" "$work/ref-a/a.jww" || fail "$what: a/x.jww is not drawing a's output"
  for name in "a." "ABC Co., Ltd." "trail "; do
    [ -e "$out/$name" ] && fail "$what: an output folder '$name' was made"
    grep -F "$name" "$log" | grep -q "ends in a dot or a space" || fail "$what: no reason for '$name': $(cat "$log")"
  done
  [ "$(grep -c "ends in a dot or a space" "$log")" -eq 3 ] || fail "$what: not three refusals: $(cat "$log")"
  grep -q "named twice" "$log" && fail "$what: two different files taken for one: $(cat "$log")"
  [ "$(find "$out" -type f | wc -l)" -eq 1 ] || fail "$what: outputs other than a/x.jww: $(find "$out" -type f)"
  # One separator style in what is printed: the paths were given with '\'.
  grep "^converted" "$log" | grep -q / && fail "$what: a '/' in a printed path: $(grep "^converted" "$log")"
  grep -q "^converted .*\\\\a\\\\x.jww -> .*\\\\a\\\\x.jww$" "$log" || fail "$what: a/x.jww not converted: $(cat "$log")"
}
wpack -r -o "$(winpath "$work/out")" "$src" >"$work/tree.txt" 2>&1
check_tree "$work/out" "$work/tree.txt" $? "-r"

# 2. A drawing below such a folder, named by its path, is that folder's drawing, written
#    where its name may go.
wpack -q -o "$(winpath "$work/single")" "$src\\a.\\x.jww" "$src\\ABC Co., Ltd.\\y.jww" >"$work/single.txt" 2>&1 ||
  fail "sources below names ending in a dot: exit $?: $(cat "$work/single.txt")"
same "$work/single/x.jww" "$work/ref-b/b.jww" || fail "a./x.jww was not read from a."
same "$work/single/y.jww" "$work/ref-b/b.jww" || fail "ABC Co., Ltd./y.jww was not read from its folder"

# 3. The "\\?\" form for the source folder and the output folder, and --relative-to in that
#    form: the same outcome as the plain form.
mkdir -p "$work/long-out" "$work/placed-out"
wpack -r -o "\\\\?\\$(winpath "$work/long-out")" "\\\\?\\$src" >"$work/long.txt" 2>&1
check_tree "$work/long-out" "$work/long.txt" $? "the \\\\?\\ form"
wpack -o "\\\\?\\$(winpath "$work/placed-out")" --relative-to "\\\\?\\$src" "\\\\?\\$src\\a\\x.jww" \
  "\\\\?\\$src/a./x.jww" >"$work/placed.txt" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "--relative-to in the \\\\?\\ form: exit $status, expected 1: $(cat "$work/placed.txt")"
same "$work/placed-out/a/x.jww" "$work/ref-a/a.jww" || fail "--relative-to in the \\\\?\\ form: a/x.jww: $(cat "$work/placed.txt")"
grep -q "ends in a dot or a space" "$work/placed.txt" || fail "--relative-to: a./x.jww not refused: $(cat "$work/placed.txt")"

# 4. --relative-to spelt in another case than the sources: Windows finds it, so it places them.
mkdir -p "$work/case-out"
wpack -q -o "$(winpath "$work/case-out")" --relative-to "${src^^}" "$src\\a\\x.jww" >"$work/case.txt" 2>&1 ||
  fail "--relative-to in upper case: exit $?: $(cat "$work/case.txt")"
same "$work/case-out/a/x.jww" "$work/ref-a/a.jww" || fail "--relative-to in upper case did not place a/x.jww"

# 5. The output folder: a device name, or a name ending in a dot, is a usage error with its
#    reason, and nothing is read or written.
for output in NUL "$(winpath "$work")\\CON" "$(winpath "$work/out")." ; do
  wpack -o "$output" "$src\\a\\x.jww" >"$work/device.txt" 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "-o $output: exit $status, expected 2"
  grep -Eq "is a device's on Windows|ends in a dot or a space" "$work/device.txt" ||
    fail "-o $output: no reason: $(cat "$work/device.txt")"
done
[ -e "$work/out." ] && fail "an output folder 'out.' was made"

# 6. Paths typed with '/' print with '\' alone, the output folder's too.
mkdir -p "$work/slash-out"
wpack -o "$(winpath "$work")/slash-out" "$src/a/x.jww" >"$work/slash.txt" 2>&1 || fail "paths with '/': exit $?"
grep -q '^converted .*\\a\\x.jww -> .*\\slash-out\\x.jww$' "$work/slash.txt" ||
  fail "paths typed with '/' do not print with '\\': $(cat "$work/slash.txt")"
same "$work/slash-out/x.jww" "$work/ref-a/a.jww" || fail "paths with '/': not drawing a's output"

# 7. Names from --files-from, in a list saved with CRLF line ends as Windows editors save
#    it: read as written, to the dot at the end of a folder's name.
mkdir -p "$work/list-out"
printf '%s\r\n' "$src\a.\x.jww" "$src\a\x.jww" >"$work/list.txt"
wpack -o "$(winpath "$work/list-out")" --relative-to "$src" --files-from "$(winpath "$work/list.txt")" \
  >"$work/list-run.txt" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "--files-from: exit $status, expected 1: $(cat "$work/list-run.txt")"
same "$work/list-out/a/x.jww" "$work/ref-a/a.jww" || fail "--files-from: a/x.jww: $(cat "$work/list-run.txt")"
grep -F 'a.\x.jww' "$work/list-run.txt" | grep -q "ends in a dot or a space" ||
  fail "--files-from: a./x.jww not refused with its reason: $(cat "$work/list-run.txt")"
wpack -q -o "$(winpath "$work/single")" --files-from "$(winpath "$work/list.txt")" >/dev/null 2>&1
same "$work/single/x.jww" "$work/ref-b/b.jww" || fail "--files-from: a./x.jww was not read from a."

# 8. A device name as a folder of the tree is a folder like any other to read; its output
#    folder would be the device's, so it is refused with that reason.
mkdir -p "$work/dev/CON" "$work/dev-out"
cp "$b_drawing" "$work/dev/CON/x.jww"
wpack -r -o "$(winpath "$work/dev-out")" "$(winpath "$work/dev")" >"$work/dev.txt" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "a folder CON: exit $status, expected 1: $(cat "$work/dev.txt")"
grep -q "is a device's on Windows" "$work/dev.txt" || fail "a folder CON: no reason: $(cat "$work/dev.txt")"
[ -z "$(ls -A "$work/dev-out")" ] || fail "a folder CON: something was written: $(ls -A "$work/dev-out")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all Windows path checks passed"
