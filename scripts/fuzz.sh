#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz and runs each of them, one after the other, for SECONDS_PER_TARGET seconds
# (default 60). The growing corpora stay in build-fuzz/corpus/<target>; a finding is saved
# as build-fuzz/findings/<target>-crash-... and makes the script fail at the end.
# Naming targets runs only those (a campaign can go on from the kept corpora, or run two
# scripts at once on two cores with different targets).
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]      e.g. scripts/fuzz.sh 600 jwk_file_fuzzer
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
only=("$@")
dir="$root/build-fuzz"

# libFuzzer comes with clang's runtime libraries, which clang alone does not install.
"$root/scripts/install-missing.sh" clang libclang-rt-dev

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVORAN_FUZZ=ON \
  -DKELVORAN_BUILD_TESTS=OFF -DKELVORAN_BUILD_APP=OFF >/dev/null
cmake --build "$dir" -j2 --target kelvoran_fuzzers

mkdir -p "$dir/findings"
failed=()
for format in jww jws jwc jwk; do
  dict="$root/fuzz/archive.dict"
  case "$format" in jwc|jwk) dict="$root/fuzz/dos.dict" ;; esac
  for kind in file memo roundtrip stream; do
    target="${format}_${kind}_fuzzer"
    [ -x "$dir/fuzz/$target" ] || continue
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $target "* ]]; then continue; fi
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    # The samples and the kept regression inputs seed the run; new inputs go to the corpus.
    seeds=("$root/samples/$format")
    [ -d "$root/tests/fixtures/$format" ] && seeds+=("$root/tests/fixtures/$format")
    echo "== $target for ${seconds}s"
    if ! "$dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -dict="$dict" -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 \
        "$corpus" "${seeds[@]}" 2>"$dir/findings/$target.log"; then
      failed+=("$target")
      tail -n 40 "$dir/findings/$target.log"
    else
      grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$dir/findings/$target.log" || true
    fi
  done
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs and logs in $dir/findings)"
  exit 1
fi
echo "No findings."
