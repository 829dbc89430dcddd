#!/usr/bin/env bash
# The speed and memory figures of docs/performance.md, measured side by side in one run:
#
#   scripts/bench.sh [SCRATCH_DIR]
#
# Builds the tree with the benchmark programs (RelWithDebInfo, the project's default build),
# generates the inputs into SCRATCH_DIR (default /tmp/kelvoran-bench; about 1 GB, never
# committed; inputs already there are reused, the generator being deterministic), then:
#   1. converts each generated file (every format at every size) with
#      `kelvoran-pack -q -o OUT FILE` and copies it with `cp FILE OUT/` and with
#      `cp FILE OUT/ && sync FILE-IN-OUT OUT` (a copy as safe on disk as a conversion, which
#      flushes its output and the folder): hyperfine, warm cache, median of RUNS runs, the
#      output folder emptied and the disk flushed before every run;
#   2. the peak memory (maximum resident set size, /usr/bin/time -v) of converting each file,
#      and of converting a tiny sample drawing (the constant part);
#   3. the folder of TYPICAL everyday drawings: kelvoran-pack -j 1 and -j 2 against cp -r;
#      then the largest files and that folder once more on tmpfs (/dev/shm), where a flush
#      costs nothing, to show the program's own share;
#   4. the bytes the memo listing of that folder reads, against the size of its files;
#   5. the in-memory reader, packer and writer benchmarks (Google Benchmark).
# Results land in SCRATCH_DIR/results (JSON and text) and a summary in
# SCRATCH_DIR/results/summary.md, which is also printed.
#
# Environment: BUILD_DIR (default: build-bench in the checkout), RUNS (default 10),
# SIZES (default "1M 10M 100M"), FORMATS (default "jww jws jwc jwk"), TYPICAL (default 2000),
# BATCH_RUNS (default 5).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
scratch="${1:-/tmp/kelvoran-bench}"
build="${BUILD_DIR:-$root/build-bench}"
runs="${RUNS:-10}"
batch_runs="${BATCH_RUNS:-5}"
sizes="${SIZES:-1M 10M 100M}"
formats="${FORMATS:-jww jws jwc jwk}"
typical="${TYPICAL:-2000}"

# The measuring tools are not needed to build or test, so they are installed here only:
# hyperfine times the runs, time (/usr/bin/time -v) gives the peak memory, python3 writes
# the summary.
"$root/scripts/setup.sh"
"$root/scripts/install-missing.sh" hyperfine time python3

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORAN_BUILD_BENCHMARKS=ON \
  -DKELVORAN_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kelvoran-pack make-large-drawing make-samples \
  kelvoran-format-bench kelvoran-memo-listing >/dev/null
pack="$build/src/cli/kelvoran-pack"
generate="$build/tools/make-large-drawing"

inputs="$scratch/inputs"
out="$scratch/out"
results="$scratch/results"
mkdir -p "$inputs" "$results"

echo "== generating inputs into $inputs"
for f in $formats; do
  for s in $sizes; do
    [ -s "$inputs/large-$s.$f" ] || "$generate" "$f" "$s" "$inputs/large-$s.$f" >/dev/null
  done
done
[ -d "$inputs/typical" ] || "$generate" --typical "$typical" "$inputs/typical" >/dev/null
[ -d "$inputs/samples" ] || "$build/tools/make-samples" "$inputs/samples"

{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpus: $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  echo "memory: $(free -h | awk '/^Mem:/ {print $2}')"
  echo "kernel: $(uname -r)"
  echo "filesystem: $(findmnt -no FSTYPE,OPTIONS --target "$scratch" | cut -c1-60)"
  echo "compiler: $(c++ --version | head -1)"
  echo "hyperfine: $(hyperfine --version)"
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$results/machine.txt"
cat "$results/machine.txt"

echo "== single files: kelvoran-pack against cp (median of $runs runs)"
for f in $formats; do
  for s in $sizes; do
    file="$inputs/large-$s.$f"
    name="$(basename "$file")"
    hyperfine --style basic --warmup 2 --runs "$runs" \
      --prepare "rm -rf '$out' && mkdir -p '$out' && sync" \
      --export-json "$results/convert-$f-$s.json" \
      -n "kelvoran-pack" "'$pack' -q -o '$out' '$file'" \
      -n "cp" "cp '$file' '$out/'" \
      -n "cp+sync" "cp '$file' '$out/' && sync '$out/$name' '$out'" \
      | grep -E "^Benchmark|Time \(mean"
  done
done

echo "== peak memory (maximum resident set size)"
rss() {  # median of three runs, in KB
  for _ in 1 2 3; do
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -v "$pack" -q -o "$out" "$1" 2>&1 >/dev/null |
      awk -F': ' '/Maximum resident set size/ {print $2}'
  done | sort -n | sed -n 2p
}
: > "$results/rss.txt"
echo "constant $(rss "$inputs/samples/jww/plan-v600.jww") $(stat -c %s "$inputs/samples/jww/plan-v600.jww")" \
  >> "$results/rss.txt"
for f in $formats; do
  for s in $sizes; do
    file="$inputs/large-$s.$f"
    echo "$f-$s $(rss "$file") $(stat -c %s "$file")" >> "$results/rss.txt"
  done
done
cat "$results/rss.txt"

echo "== $typical typical drawings: -j 1 and -j 2 against cp -r (median of $batch_runs runs)"
# Every run writes into a folder of its own, and the outputs are deleted only afterwards:
# ext4 without a journal (as here) gives a new file no inode of a file deleted shortly
# before (seconds, or minutes while the inode's table block is being written), so with
# thousands of those nearby every create scans past them all, and the runs would measure
# the deletions of the run before.
rm -rf "$out" && mkdir -p "$out"
cat > "$scratch/fresh-out.sh" <<FRESH
rm -f '$out/cur' && d='$out/run-'\$(date +%s%N) && mkdir -p "\$d" && ln -s "\$d" '$out/cur' && sync
FRESH
hyperfine --style basic --warmup 1 --runs "$batch_runs" \
  --prepare "sh '$scratch/fresh-out.sh'" \
  --export-json "$results/batch.json" \
  -n "kelvoran-pack -j 1" "'$pack' -q -j 1 -o '$out/cur' '$inputs/typical'" \
  -n "kelvoran-pack -j 2" "'$pack' -q -j 2 -o '$out/cur' '$inputs/typical'" \
  -n "cp -r" "cp -r '$inputs/typical' '$out/cur/'" \
  -n "cp -r+sync" "cp -r '$inputs/typical' '$out/cur/' && find -L '$out/cur' -exec sync {} +" \
  | grep -E "^Benchmark|Time \(mean"
rm -rf "$out"

# The same in memory, where flushing to disk costs nothing: what is left is the work of
# the program itself, and how well two workers share the two cores.
shm=/dev/shm/kelvoran-bench
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
  echo "== in memory (tmpfs): the largest files and the folder of typical drawings"
  largest="${sizes##* }"
  rm -rf "$shm" && mkdir -p "$shm"
  for f in $formats; do
    cp "$inputs/large-$largest.$f" "$shm/"
    hyperfine --style basic --warmup 2 --runs "$runs" \
      --prepare "rm -rf '$shm/out' && mkdir -p '$shm/out'" \
      --export-json "$results/tmpfs-convert-$f.json" \
      -n "kelvoran-pack" "'$pack' -q -o '$shm/out' '$shm/large-$largest.$f'" \
      -n "cp" "cp '$shm/large-$largest.$f' '$shm/out/'" \
      | grep -E "^Benchmark|Time \(mean"
    rm -f "$shm/large-$largest.$f"
  done
  cp -r "$inputs/typical" "$shm/typical"
  hyperfine --style basic --warmup 1 --runs "$batch_runs" \
    --prepare "rm -rf '$shm/out' && mkdir -p '$shm/out'" \
    --export-json "$results/tmpfs-batch.json" \
    -n "kelvoran-pack -j 1" "'$pack' -q -j 1 -o '$shm/out' '$shm/typical'" \
    -n "kelvoran-pack -j 2" "'$pack' -q -j 2 -o '$shm/out' '$shm/typical'" \
    -n "cp -r" "cp -r '$shm/typical' '$shm/out/'" \
    | grep -E "^Benchmark|Time \(mean"
  rm -rf "$shm"
fi

echo "== memo listing of the $typical drawings"
"$build/bench/kelvoran-memo-listing" "$inputs/typical" | tee "$results/memo.txt"

echo "== in-memory reader, packer and writer benchmarks"
"$build/bench/kelvoran-format-bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$results/format-bench.json" \
  --benchmark_out_format=json >/dev/null 2>&1
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$results/machine.txt"
rm -rf "$out"

python3 - "$results" "$sizes" "$formats" <<'EOF' | tee "$results/summary.md"
import json, os, sys
results, sizes, formats = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()

def load(name):
    with open(os.path.join(results, name)) as f:
        return {r["command"]: r for r in json.load(f)["results"]}

ms = lambda s: f"{s * 1000:.1f}"
print("### Conversion of one file against cp (warm cache, median, ms)\n")
print("| file | size | kelvoran-pack | cpu (user+sys) | cp | cp+sync | ratio to cp | ratio to cp+sync |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for f in formats:
    for s in sizes:
        r = load(f"convert-{f}-{s}.json")
        k, c, cs = r["kelvoran-pack"], r["cp"], r["cp+sync"]
        size = os.path.getsize(os.path.join(results, "..", "inputs", f"large-{s}.{f}"))
        print(f"| {f.upper()} | {size / 1e6:.1f} MB | {ms(k['median'])} | {ms(k['user'] + k['system'])} "
              f"| {ms(c['median'])} | {ms(cs['median'])} | {k['median'] / c['median']:.1f} "
              f"| {k['median'] / cs['median']:.1f} |")

print("\n### Peak memory (maximum resident set size)\n")
rows = [line.split() for line in open(os.path.join(results, "rss.txt"))]
constant_kb = int(rows[0][1])
print(f"Constant: {constant_kb * 1024 / 1e6:.1f} MB for a {int(rows[0][2])}-byte drawing.\n")
print("| file | size | peak RSS | RSS / size | (RSS - constant) / size |")
print("|---|---:|---:|---:|---:|")
for name, kb, size in rows[1:]:
    kb, size = int(kb), int(size)
    print(f"| {name.upper()} | {size / 1e6:.1f} MB | {kb * 1024 / 1e6:.1f} MB | {kb * 1024 / size:.2f} "
          f"| {(kb - constant_kb) * 1024 / size:.2f} |")

b = load("batch.json")
j1, j2 = b["kelvoran-pack -j 1"], b["kelvoran-pack -j 2"]
print("\n### Folder of typical drawings (median, s)\n")
print("| command | median | cpu (user+sys) |")
print("|---|---:|---:|")
for name, r in b.items():
    print(f"| {name} | {r['median']:.2f} | {r['user'] + r['system']:.2f} |")
print(f"\n-j 2 speed-up over -j 1: {j1['median'] / j2['median']:.2f}x")

if os.path.exists(os.path.join(results, "tmpfs-batch.json")):
    print("\n### In memory (tmpfs, no disk), median\n")
    print("| what | kelvoran-pack | cpu (user+sys) | cp | ratio to cp |")
    print("|---|---:|---:|---:|---:|")
    for f in formats:
        r = load(f"tmpfs-convert-{f}.json")
        k, c = r["kelvoran-pack"], r["cp"]
        print(f"| {f.upper()} {sizes[-1]} | {ms(k['median'])} ms | {ms(k['user'] + k['system'])} ms "
              f"| {ms(c['median'])} ms | {k['median'] / c['median']:.1f} |")
    t = load("tmpfs-batch.json")
    t1, t2, tc = t["kelvoran-pack -j 1"], t["kelvoran-pack -j 2"], t["cp -r"]
    print(f"| folder, -j 1 | {t1['median']:.2f} s | {t1['user'] + t1['system']:.2f} s | {tc['median']:.2f} s "
          f"| {t1['median'] / tc['median']:.1f} |")
    print(f"| folder, -j 2 | {t2['median']:.2f} s | {t2['user'] + t2['system']:.2f} s | {tc['median']:.2f} s "
          f"| {t2['median'] / tc['median']:.1f} |")
    print(f"\n-j 2 speed-up over -j 1 in memory: {t1['median'] / t2['median']:.2f}x")

# The goals side by side: each ratio from the runs above, against the goal it answers to.
goals = []
largest = sizes[-1]
b2, bcs = b["kelvoran-pack -j 2"], b["cp -r+sync"]
goals.append((f"folder of typical drawings, -j 2, disk, against cp -r + flush of every file",
              b2["median"] / bcs["median"], 1.0))
if os.path.exists(os.path.join(results, "tmpfs-batch.json")):
    goals.append(("the same on tmpfs, against cp -r", t2["median"] / tc["median"], 2.0))
    for f in ("jww", "jwc"):
        if f in formats:
            r = load(f"tmpfs-convert-{f}.json")
            goals.append((f"{largest} {f.upper()}, tmpfs, against cp",
                          r["kelvoran-pack"]["median"] / r["cp"]["median"], 3.0))
for f in ("jww", "jwc"):
    if f in formats:
        r = load(f"convert-{f}-{largest}.json")
        goals.append((f"{largest} {f.upper()}, disk, against cp + flush",
                      r["kelvoran-pack"]["median"] / r["cp+sync"]["median"], 1.5))
print("\n### Goals\n")
print("| case | ratio | goal | |")
print("|---|---:|---:|---|")
for what, ratio, goal in goals:
    print(f"| {what} | {ratio:.2f}x | <= {goal:.1f}x | {'met' if ratio <= goal else 'missed'} |")
# Memory: a large file may cost its own size beyond what a tiny drawing costs (the program,
# its libraries and its fixed buffers), and at most a megabyte more.
worst = max(int(kb) * 1024 - int(size) for name, kb, size in rows[1:] if name.endswith("-" + largest))
constant = constant_kb * 1024
print(f"| peak memory of the {largest} files: the file + | {worst / 1e6:.1f} MB | "
      f"<= {(constant + 1e6) / 1e6:.1f} MB (a tiny drawing's {constant / 1e6:.1f} MB + 1 MB) | "
      f"{'met' if worst <= constant + 1e6 else 'missed'} |")

print("\n### Memo listing\n")
print(open(os.path.join(results, "memo.txt")).read().strip())

print("\n### In memory (Google Benchmark, median of 3 repetitions, MB/s of file per CPU second)\n")
print("| benchmark | MB/s |")
print("|---|---:|")
for bm in json.load(open(os.path.join(results, "format-bench.json")))["benchmarks"]:
    if bm.get("aggregate_name") == "median":
        print(f"| {bm['run_name']} | {bm['bytes_per_second'] / 1e6:.0f} |")
EOF
