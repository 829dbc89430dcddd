#!/usr/bin/env bash
# kelvoran-pack.exe run as a Windows user runs it, under Wine, against the Linux build of the
# same tree: the samples and 2,000 generated drawings in folders with Japanese names give
# byte-identical outputs (the .BAK of a second run included), paths given in the Windows
# form with '\' and in the '/' form work alike, two sources whose outputs differ only in
# case are not written over each other (Windows disks compare names without case), the
# sources are never changed, and the exit codes are those of Linux.
# Usage: windows_pack_test.sh WINE_RUN WINEPREFIX PACK_EXE LINUX_BUILD SAMPLES
# Exits 77 (skipped) when there is no Linux build to compare with.
set -u
wine_run="$1" prefix="$2" pack_exe="$3" linux_build="$4" samples="$5"
linux_pack="$linux_build/src/cli/kelvoran-pack"
generate="$linux_build/tools/make-large-drawing"
if [ ! -x "$linux_pack" ] || [ ! -x "$generate" ]; then
  echo "skipped: no Linux build at $linux_build to compare with (build it first)"
  exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-wine-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/wine_test_common.sh"

# 1. The samples, given in the Windows form, twice: the second run keeps the first
#    outputs as .BAK files, on both systems alike.
cp -r "$samples" "$work/samples"
mkdir -p "$work/linux-samples" "$work/windows-samples" "$work/linux-typical" "$work/windows-typical" "$work/case-out"
before="$(sums "$work/samples")"
for run in 1 2; do
  "$linux_pack" -q -r -o "$work/linux-samples" "$work/samples" || fail "Linux run $run of the samples"
  wpack -q -r -o "$(winpath "$work/windows-samples")" "$(winpath "$work/samples")" ||
    fail "Windows run $run of the samples exited with $?"
  diff -r "$work/linux-samples" "$work/windows-samples" >/dev/null ||
    fail "run $run: the samples' outputs differ between Linux and Windows"
done
[ -n "$(find "$work/windows-samples" -name '*.BAK' | head -1)" ] || fail "the second run made no .BAK"
[ "$(sums "$work/samples")" = "$before" ] || fail "a sample source changed"

# 2. 2,000 everyday drawings spread over folders with Japanese names, some of whose
#    characters have '\' (0x5C) as their second byte in Shift-JIS (ソ, 表, 能, 十), given
#    with '/' to the Windows program.
"$generate" --typical 2000 "$work/flat" >/dev/null || fail "cannot generate the drawings"
folders=("平面図" "ソ連/表示" "能力" "十字路/構造 図" "設備")
i=0
for f in "$work/flat"/*; do
  folder="$work/typical/${folders[$((i % ${#folders[@]}))]}"
  mkdir -p "$folder"
  name="$(basename "$f")"
  [ $((i % 3)) -eq 0 ] && name="図面ソ${name}"
  mv "$f" "$folder/$name"
  i=$((i + 1))
done
before="$(sums "$work/typical")"
"$linux_pack" -q -r -j 2 -o "$work/linux-typical" "$work/typical" || fail "Linux run of the 2,000 drawings"
wpack -q -r -j 2 -o "$work/windows-typical" "$work/typical" || fail "Windows run of the 2,000 drawings exited with $?"
diff -r "$work/linux-typical" "$work/windows-typical" >/dev/null ||
  fail "the 2,000 drawings' outputs differ between Linux and Windows"
count="$(find "$work/windows-typical" -type f | wc -l)"
[ "$count" -eq 2000 ] || fail "2,000 drawings gave $count outputs"
[ "$(sums "$work/typical")" = "$before" ] || fail "a generated source changed"

# 3. Outputs that differ only in case name one file on Windows: the second is refused,
#    the first written, and the run reports a failure (exit 1).
mkdir -p "$work/case/a" "$work/case/b"
sample="$(find "$work/samples" -name '*.jww' | head -1)"
cp "$sample" "$work/case/a/Plan.jww"
cp "$sample" "$work/case/b/plan.jww"
wpack -o "$work/case-out" "$work/case/a/Plan.jww" "$work/case/b/plan.jww" >"$work/case.txt" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "outputs differing in case: exit $status, expected 1"
grep -q "differ only in case" "$work/case.txt" || fail "the refusal does not say why: $(cat "$work/case.txt")"
[ "$(find "$work/case-out" -type f | wc -l)" -eq 1 ] || fail "outputs differing in case: not exactly one output"

# 4. A usage error exits 2, a batch without failures 0.
wpack >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "a usage error exits $status, expected 2"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
