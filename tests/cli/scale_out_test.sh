#!/usr/bin/env bash
# The recipe of docs/scale-out.md in its local form: find lists the drawings, GNU parallel
# cuts the list into batches and runs one kelvoran-pack job per batch on the local host,
# named in its host list as a remote host would be (-S :), each job with its own report,
# and --relative-to keeps every file's place in the tree; the reports are merged with jq.
# Every drawing must be converted exactly once, at its place in the output tree, with the
# bytes of one plain recursive run over the same tree. Then a run in which one file fails:
# the job log and the merged report must name it, and running that file alone again must
# put it at its place and complete the tree. Last, the alternative of one job per folder.
# Needs GNU parallel and jq (scripts/setup.sh installs both); skipped (exit 77) without.
# Usage: scale_out_test.sh KELVORAN_PACK MAKE_LARGE_DRAWING
set -u
pack="$1"
make_drawings="$2"

skip() { echo "SKIP: $*"; exit 77; }
for tool in parallel jq; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

# The recipe calls the program by its name, as on a host where it is installed.
PATH="$(cd "$(dirname "$pack")" && pwd):$PATH"
# A space in every path, so that a command line quoted wrongly for the remote shell shows.
work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran scale-XXXXXX")"
trap 'rm -rf "$work"' EXIT
src="$work/drawings"

# The same names (dwg0001...) in every folder but other bytes (other seeds), so that a
# drawing written into another folder's place cannot pass for the right one.
"$make_drawings" --typical 30 "$src" 1 >/dev/null &&
  "$make_drawings" --typical 120 "$src/site a" 2 >/dev/null &&
  "$make_drawings" --typical 80 "$src/site a/2019" 3 >/dev/null &&
  "$make_drawings" --typical 110 "$src/site b" 4 >/dev/null &&
  "$make_drawings" --typical 3 "$src/site b/.snapshot" 5 >/dev/null || exit 1
drawings=340
echo "site notes" > "$src/site a/notes.txt"   # skipped inside a folder with drawings
mkdir "$src/scans"
echo "not a drawing" > "$src/scans/plan.pdf"  # a folder without drawings gets no job

# The recipe's steps, as docs/scale-out.md gives them.
list_drawings() {  # the drawings below the source, hidden ones left out as -r leaves them
  find "$src" -name '.?*' -prune -o -type f \
    \( -iname '*.jww' -o -iname '*.jws' -o -iname '*.jwc' -o -iname '*.jwk' \) -print0
}
batch=50  # 340 drawings: 7 batches, each across folders
pack_all() {  # pack_all OUTPUT REPORTS JOBLOG
  mkdir -p "$1" "$2"
  list_drawings |
    parallel -q --pipe --recend '\0' -N $batch -S : --joblog "$3" \
      kelvoran-pack -q -j 2 --files-from - -0 --relative-to "$src" --report "$2/{#}.jsonl" -o "$1"
}
merged_summary() {  # merged_summary REPORTS
  find "$1" -name '*.jsonl' -exec cat {} + |
    jq -c -n 'reduce (inputs | select(.type == "summary")) as $s
      ({jobs: 0, converted: 0, skipped: 0, failed: 0, refused: 0, not_started: 0};
       .jobs += 1 | .converted += $s.converted | .skipped += $s.skipped | .failed += $s.failed |
       .refused += $s.refused | .not_started += $s.not_started)'
}
failed_files() {  # failed_files REPORTS: their sources, NUL-terminated
  find "$1" -name '*.jsonl' -exec cat {} + |
    jq -j 'select(.type == "file" and (.result == "failed" or .result == "refused")) | .source, "\u0000"'
}

check "drawing list: every visible drawing once" test "$(list_drawings | tr -cd '\0' | wc -c)" -eq $drawings
jobs=$(((drawings + batch - 1) / batch))

# 1. A first run.
out="$work/packed"
pack_all "$out" "$work/reports" "$work/jobs.log" > "$work/run.txt"
status=$?
check "first run: parallel exits 0" test $status -eq 0
check "first run: one job per batch in the job log, each exit 0" \
  test "$(awk -F'\t' 'NR > 1 && $7 == 0' "$work/jobs.log" | wc -l)" -eq $jobs -a \
       "$(awk -F'\t' 'NR > 1' "$work/jobs.log" | wc -l)" -eq $jobs
missing=0
while IFS= read -r -d '' source; do
  [ -f "$out/${source#./}" ] || { echo "     no output for $source"; missing=$((missing + 1)); }
done < <(cd "$src" && find . -name '.?*' -prune -o -type f -name 'dwg*' -print0)
check "first run: every drawing has its output at its place" test $missing -eq 0
check "first run: nothing else in the output tree (no .BAK, no second copy)" \
  test "$(find "$out" -type f | wc -l)" -eq $drawings
check "first run: merged summary counts each drawing once" test "$(merged_summary "$work/reports")" = \
  "{\"jobs\":$jobs,\"converted\":$drawings,\"skipped\":0,\"failed\":0,\"refused\":0,\"not_started\":0}"
mkdir "$work/plain"
kelvoran-pack -q -r -o "$work/plain" "$src" > /dev/null
check "first run: outputs equal those of one plain run, byte for byte" diff -r "$work/plain" "$out"

# 2. A run in which one output cannot be written (a folder holds its name): its batch's job
# fails, the others complete; running only the failed file again puts it at its place.
out="$work/packed-2"
mkdir -p "$out/site b/dwg0007.jww"
pack_all "$out" "$work/reports-2" "$work/jobs-2.log" > "$work/run-2.txt"
status=$?
check "failed file: parallel counts one failed job" test $status -eq 1
check "failed file: the job log shows one job with exit 1, the others 0" \
  test "$(awk -F'\t' 'NR > 1 {print $7}' "$work/jobs-2.log" | sort | uniq -c | tr -s ' ')" = \
       " $((jobs - 1)) 0
 1 1"
check "failed file: the merged report lists it alone" \
  test "$(failed_files "$work/reports-2" | tr '\0' '\n')" = "$src/site b/dwg0007.jww"
rmdir "$out/site b/dwg0007.jww"
mkdir "$work/reports-retry"  # apart, so that the first reports still tell that run
failed_files "$work/reports-2" |
  parallel -q --pipe --recend '\0' -N $batch -S : --joblog "$work/retry.log" \
    kelvoran-pack -q --files-from - -0 --relative-to "$src" --report "$work/reports-retry/{#}.jsonl" \
    -o "$out" > /dev/null
check "failed file: run again alone, it converts" test $? -eq 0
check "failed file: the tree is now that of the plain run, with no .BAK" diff -r "$work/plain" "$out"

# 3. The alternative: one job per folder that holds drawings, each into its output folder.
out="$work/packed-3"
mkdir -p "$out" "$work/reports-3"
(cd "$src" && find . -name '.?*' -prune -o -type f \
   \( -iname '*.jww' -o -iname '*.jws' -o -iname '*.jwc' -o -iname '*.jwk' \) -printf '%h\0') |
  sort -zu > "$work/folders.list"
(cd "$out" && xargs -0 mkdir -p -- < "$work/folders.list")
parallel -q -0 -a "$work/folders.list" -S : --joblog "$work/jobs-3.log" \
  kelvoran-pack -q -j 2 --report "$work/reports-3/{#}.jsonl" -o "$out/{}" "$src/{}" > /dev/null
check "one job per folder: four jobs, each exit 0" \
  test "$(awk -F'\t' 'NR > 1 && $7 == 0' "$work/jobs-3.log" | wc -l)" -eq 4
check "one job per folder: outputs equal those of one plain run" diff -r "$work/plain" "$out"

if [ $failures -eq 0 ]; then echo "all scale-out checks passed"; fi
exit $((failures > 0))
