#!/usr/bin/env bash
# kelvoran-pack on a disk that takes names differing only in case for one (exFAT, as on
# USB disks; FAT, SMB shares and Windows disks behave alike), here through FUSE on a loop
# device. Two items whose outputs differ only in case must never both be written there:
# one would replace the other, and a "backup" could replace the user's previous output.
# Needs root, a loop device and exfat-fuse; skipped (exit 77) with a message otherwise.
# Usage: case_insensitive_disk_test.sh KELVORAN_PACK SAMPLES_DIR
set -u
pack="$1"
samples="$2"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "not root: no loop device to mount"
for tool in mkfs.exfat mount.exfat-fuse losetup; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -e /dev/fuse ] || skip "no /dev/fuse"

work="$(mktemp -d /tmp/kelvoran-ci-disk-XXXXXX)"
mnt="$work/mnt"
dev=""
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  [ -n "$dev" ] && losetup -d "$dev"
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$mnt"
truncate -s 32M "$work/disk.img"
mkfs.exfat "$work/disk.img" >/dev/null 2>&1 || skip "mkfs.exfat failed"
dev="$(losetup -f --show "$work/disk.img" 2>/dev/null)" || skip "no free loop device"
mount.exfat-fuse "$dev" "$mnt" >/dev/null 2>&1 || skip "cannot mount exFAT through FUSE here"
touch "$mnt/probe.jww"
[ -e "$mnt/PROBE.JWW" ] || skip "the mounted disk tells names apart by case"
rm "$mnt/probe.jww"

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
no_temp_files() { ! find "$1" -name '.kelvoran-tmp-*' | grep -q .; }

src="$work/src"
mkdir -p "$src/d1" "$src/d2" "$src/tree/Sub" "$src/tree/sub"
cp "$samples/jww/site-v700.jww" "$src/d1/a.jww"
cp "$samples/jww/plan-v600.jww" "$src/d2/A.JWW"
cp "$samples/jwc/floor.jwc" "$src/tree/Sub/x.jwc"
cp "$samples/jwc/floor.jwc" "$src/tree/sub/x.jwc"

# 1. Two outputs that differ only in case: the first is written, the second refused.
out="$mnt/ex"
mkdir "$out"
result="$("$pack" -j 1 -o "$out" "$src/d1/a.jww" "$src/d2/A.JWW")"
status=$?
check "case: exit status 1" test $status -eq 1
check "case: the first converted" grep -q "^converted $src/d1/a.jww" <<<"$result"
check "case: the second refused" grep -q "^failed $src/d2/A.JWW: refused, .* is already the output of $src/d1/a.jww" <<<"$result"
check "case: one output, the first item's" test "$(ls "$out")" = "a.jww"
expected="$work/expected"
mkdir "$expected"
"$pack" -q -o "$expected" "$src/d1/a.jww" >/dev/null
check "case: the output is the first item's drawing" cmp -s "$out/a.jww" "$expected/a.jww"

# 2. With the user's previous output there, no item's output becomes a backup: the
# backup holds the user's previous output.
rm -rf "$out"
mkdir "$out"
echo "previous output" > "$out/a.jww"
filler=()
for n in $(seq 1 70); do cp "$samples/jwc/floor.jwc" "$src/d1/f$n.jwc"; filler+=("$src/d1/f$n.jwc"); done
"$pack" -j 1 -o "$out" "$src/d1/a.jww" "${filler[@]}" "$src/d2/A.JWW" >/dev/null
check "previous: the backup holds the previous output" grep -qx "previous output" "$out/A.BAK"
check "previous: the output is the first item's drawing" cmp -s "$out/a.jww" "$expected/a.jww"
check "previous: no temporary file" no_temp_files "$out"

# 3. A tree whose folders differ only in case: one output folder, one file written.
out="$mnt/tree"
mkdir "$out"
result="$("$pack" -r -o "$out" "$src/tree")"
check "tree: one converted" test "$(grep -c '^converted' <<<"$result")" -eq 1
check "tree: the other refused" grep -q "^failed $src/tree/sub/x.jwc: refused" <<<"$result"
check "tree: one file in one folder" test "$(find "$out" -type f | wc -l)" -eq 1

# 4. The output folder named in another case than the source's own folder: the output
# would be the source itself. FUSE gives the file another number under each spelling,
# so only the real paths, compared as the disk compares names, tell.
mkdir "$mnt/same"
cp "$samples/jww/site-v700.jww" "$mnt/same/s.jww"
before="$(sha256sum < "$mnt/same/s.jww")"
result="$("$pack" -o "$mnt/SAME" "$mnt/same/s.jww")"
check "same: refused" grep -q "^failed $mnt/same/s.jww: refused, the output would replace the source file" <<<"$result"
check "same: the source untouched" test "$(sha256sum < "$mnt/same/s.jww")" = "$before"
check "same: nothing else in its folder" test "$(ls "$mnt/same")" = "s.jww"

if [ $failures -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
