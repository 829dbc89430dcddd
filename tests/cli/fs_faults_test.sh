#!/usr/bin/env bash
# Real file-system faults against kelvoran-pack: a file-size limit (a full disk as the
# writer sees it), a read-only output folder, an output sub-folder that cannot be made, an
# unreadable source, an existing read-only output, and a conversion killed while writing.
# Each time: no partial output under the output name, the source and any backup intact.
# Last, folders of a tree that cannot be read are reported, never passed over.
# Usage: fs_faults_test.sh KELVORAN_PACK SAMPLES_DIR
set -u
pack="$1"
samples="$2"

# Permission faults mean nothing to root: run the scenarios as an ordinary user then.
# That user may not enter the checkout (root's home is closed to others), nor root's TMPDIR:
# everything the run needs, this script too, is copied into a folder of its own under /tmp,
# which is also where it starts.
if [ "$(id -u)" -eq 0 ] && [ -z "${KELVORAN_FAULTS_AS_USER:-}" ]; then
  user_tmp="$(mktemp -d /tmp/kelvoran-faults-user-XXXXXX)" || exit 1
  chmod 0755 "$user_tmp"
  cp "$pack" "$user_tmp/kelvoran-pack"
  cp -r "$samples" "$user_tmp/samples"
  cp "$0" "$user_tmp/fs_faults_test.sh"
  chmod -R a+rX "$user_tmp"
  chown -R nobody "$user_tmp"
  (cd "$user_tmp" && KELVORAN_FAULTS_AS_USER=1 TMPDIR="$user_tmp" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    bash "$user_tmp/fs_faults_test.sh" "$user_tmp/kelvoran-pack" "$user_tmp/samples")
  status=$?
  rm -rf "$user_tmp"
  exit $status
fi

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}
sum() { sha256sum "$1" | cut -d' ' -f1; }
no_temp_files() { ! ls -A "$1" | grep -q '^\.kelvoran-tmp-'; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-faults-XXXXXX")"
trap 'chmod -R u+rwX "$work"; rm -rf "$work"' EXIT
src="$work/src"
mkdir -p "$src"
cp "$samples/jww/site-v700.jww" "$samples/jwc/floor.jwc" "$src/"
src_sum="$(sum "$src/site-v700.jww")"

# 1. A file-size limit below the output's size: the write fails like a full disk.
out="$work/limit"
mkdir "$out"
echo "previous output" > "$out/site-v700.jww"
echo "older backup" > "$out/site-v700.BAK"
result="$(ulimit -f 8; "$pack" -o "$out" "$src/site-v700.jww")"
status=$?
check "size limit: exit status 1" test $status -eq 1
check "size limit: failed line" grep -q "^failed $src/site-v700.jww: cannot write the output: File too large" <<<"$result"
check "size limit: previous output still under its name" grep -qx "previous output" "$out/site-v700.jww"
check "size limit: older backup untouched" grep -qx "older backup" "$out/site-v700.BAK"
check "size limit: no temporary file" no_temp_files "$out"
check "size limit: source intact" test "$(sum "$src/site-v700.jww")" = "$src_sum"

# 2. A read-only output folder holding an older output.
out="$work/readonly"
mkdir "$out"
echo "previous output" > "$out/site-v700.jww"
chmod 0555 "$out"
result="$("$pack" -o "$out" "$src/site-v700.jww")"
status=$?
chmod 0755 "$out"
check "read-only folder: exit status 1" test $status -eq 1
check "read-only folder: failed line" grep -q "^failed $src/site-v700.jww: cannot .*: Permission denied$" <<<"$result"
check "read-only folder: older output untouched" grep -qx "previous output" "$out/site-v700.jww"
check "read-only folder: nothing else there" test "$(ls -A "$out")" = "site-v700.jww"

# 3. An output sub-folder that cannot be made (a file holds its name).
out="$work/missing"
mkdir -p "$out" "$work/tree/sub"
cp "$samples/jwk/north.jwk" "$work/tree/sub/"
touch "$out/sub"
result="$("$pack" -r -o "$out" "$work/tree")"
status=$?
check "missing sub-folder: exit status 1" test $status -eq 1
check "missing sub-folder: failed line" grep -qx "failed $work/tree/sub/north.jwk: the output folder $out/sub is not a folder" <<<"$result"

# 4. An unreadable source.
out="$work/unreadable"
mkdir "$out"
cp "$samples/jwc/floor.jwc" "$work/secret.jwc"
chmod 0000 "$work/secret.jwc"
result="$("$pack" -o "$out" "$work/secret.jwc")"
status=$?
chmod 0644 "$work/secret.jwc"
check "unreadable source: exit status 1" test $status -eq 1
check "unreadable source: failed line" grep -q "^failed $work/secret.jwc: cannot open the file: Permission denied" <<<"$result"
check "unreadable source: no output" test -z "$(ls -A "$out")"

# 5. An existing read-only output in a writable folder: it is moved aside as the backup
# (renaming needs only the folder's permission) and the new output takes its name.
out="$work/rooutput"
mkdir "$out"
echo "previous output" > "$out/floor.jwc"
chmod 0444 "$out/floor.jwc"
result="$("$pack" -o "$out" "$src/floor.jwc")"
status=$?
check "read-only output: converted" test $status -eq 0
check "read-only output: kept as backup" grep -qx "previous output" "$out/floor.BAK"

# 6. Killed while writing a large file: the output name holds the old output or the
# complete new one, never a part; the next run removes the temporary file.
out="$work/killed"
mkdir "$out"
big="$work/big.jwk"
records=4000000
{
  # The symbol signature, as bytes.
  printf '\x6a\x77\x5f\x63\x61\x64\x28\x63\x29\x73\x79\x6d\x2e\x2e\x2e\x2e\x2e\x2e\x2e\x2e'
  head -c 20 /dev/zero; head -c 64 /dev/zero
  printf '%95s\n' ''
  line2="$records,0,0,0,0,0,1,0,1"
  printf '%s\0%*s\n' "$line2" $((198 - ${#line2})) ''
  head -c $((22 * records)) /dev/zero
} > "$big"
echo "previous output" > "$out/big.jwk"
"$pack" -o "$out" "$big" > /dev/null &
pid=$!
seen=0
for _ in $(seq 1 2000); do
  if ls -A "$out" | grep -q '^\.kelvoran-tmp-'; then seen=1; break; fi
  sleep 0.005
done
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
size="$(stat -c %s "$out/big.jwk" 2>/dev/null || echo 0)"
if [ -e "$out/big.jwk" ] && ! grep -qx "previous output" "$out/big.jwk"; then
  check "killed: output complete" test "$size" -eq "$(stat -c %s "$big")"
else
  check "killed: old output under its name" grep -sqx "previous output" "$out/big.jwk"
fi
[ $seen -eq 1 ] && echo "     (killed while its temporary output was being written)"
"$pack" -q -o "$out" "$work/src/floor.jwc" > /dev/null
check "killed: next run removes the temporary file" no_temp_files "$out"

# 6b. Killed in the middle of a batch, whose outputs are put in place a group at a time:
# every output name holds its old output or the whole new file (and then the old output is
# its backup), and the next run removes the temporary files.
out="$work/killed-batch"
many="$work/many"
mkdir "$out" "$many" "$work/reference"
"$pack" -q -o "$work/reference" "$samples/jwc/floor.jwc" > /dev/null
for i in $(seq 1000 1599); do
  cp "$samples/jwc/floor.jwc" "$many/d$i.jwc"
  echo "previous output" > "$out/d$i.jwc"
done
"$pack" -j 2 -o "$out" "$many" > /dev/null &
pid=$!
for _ in $(seq 1 2000); do
  # Once a quarter of the old outputs are backups, some groups are in place and others
  # are being written.
  if [ "$(ls -A "$out" | grep -c '\.BAK$')" -ge 150 ]; then break; fi
  sleep 0.002
done
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
new_sum="$(sum "$work/reference/floor.jwc")"
whole=0 old=0 bad=0
for i in $(seq 1000 1599); do
  if [ -e "$out/d$i.jwc" ] && [ "$(sum "$out/d$i.jwc")" = "$new_sum" ]; then
    grep -sqx "previous output" "$out/d$i.BAK" && whole=$((whole + 1)) || bad=$((bad + 1))
  elif grep -sqx "previous output" "$out/d$i.jwc"; then
    old=$((old + 1))
  else
    bad=$((bad + 1))
  fi
done
check "killed batch: each output old or whole new, each old output kept" test $bad -eq 0
echo "     ($whole new, $old old when killed)"
"$pack" -q -o "$out" "$work/src/floor.jwc" > /dev/null
check "killed batch: next run removes the temporary files" no_temp_files "$out"

# 7. In a tree, a folder that cannot be read and a folder whose entries cannot be examined:
# each is a failed line and counted, and the file beside them is still converted.
out="$work/walk"
tree="$work/walk-src"
mkdir -p "$out" "$tree/closed" "$tree/nosearch"
cp "$samples/jwc/floor.jwc" "$tree/"
cp "$samples/jwk/north.jwk" "$tree/nosearch/"
chmod 0000 "$tree/closed"
chmod 0444 "$tree/nosearch"
result="$("$pack" -r -o "$out" "$tree")"
status=$?
chmod 0755 "$tree/closed" "$tree/nosearch"
check "unreadable folders: exit status 1" test $status -eq 1
check "unreadable folders: folder that cannot be read" \
  grep -qx "failed $tree/closed: cannot read folder (Permission denied)" <<<"$result"
check "unreadable folders: entry that cannot be examined" \
  grep -qx "failed $tree/nosearch/north.jwk: cannot examine (Permission denied)" <<<"$result"
check "unreadable folders: counted" grep -qx "1 converted, 0 skipped, 2 failed" <<<"$result"

if [ $failures -eq 0 ]; then echo "all file-system fault checks passed"; fi
exit $((failures > 0))
