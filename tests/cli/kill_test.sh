#!/usr/bin/env bash
# Batches over previous outputs killed (SIGKILL) at random moments, with several -j: after
# each kill every output name that held a file still holds one, either its old output or
# the whole new file (and then the old output is its .BAK), compared by hash; the next
# run then converges on the outputs of a clean run and leaves no temporary file.
# Usage: kill_test.sh TRIALS FILES PACK SAMPLES_DIR [WINE_RUN WINEPREFIX]
# With WINE_RUN and WINEPREFIX, PACK is kelvoran-pack.exe, run under Wine and killed there.
set -u
trials="$1" files="$2" pack="$3" samples="$4" wine_run="${5:-}" prefix="${6:-}"

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-kill-XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if [ -n "$wine_run" ]; then
  "$wine_run" "$prefix" || exit 1  # makes the prefix once
  WINEPREFIX="$(realpath -m "$prefix")"
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  # Wine runs the program in the process it starts: its pid is the one killed.
  start() { wine "$pack" "$@" >/dev/null 2>&1 & }
  place() { winepath -w "$1" 2>/dev/null; }
else
  start() { "$pack" "$@" >/dev/null 2>&1 & }
  place() { echo "$1"; }
fi
run() {  # runs to its end; the exit status is the program's
  start "$@"
  wait $!
}

# The drawings: the samples over and over under names of their own (one stem each, so no
# two share a backup name).
src="$work/src"
mkdir -p "$src"
mapfile -t kinds < <(cd "$samples" && find jww jws jwc jwk -type f | LC_ALL=C sort)
names=()
for ((i = 0; i < files; i++)); do
  kind="${kinds[i % ${#kinds[@]}]}"
  name="d$i.${kind##*.}"
  cp "$samples/$kind" "$src/$name"
  names+=("$name")
done

declare -A new old
clean="$work/clean"
mkdir "$clean" "$work/none"
# How long the program takes to start (Wine takes a second), so that the kills fall where
# there is work going on.
began=$(date +%s%N)
run -q -o "$(place "$clean")" "$(place "$work/none")"
ready=$((($(date +%s%N) - began) / 1000000))
began=$(date +%s%N)
run -q -j 2 -o "$(place "$clean")" "$(place "$src")" || fail "the clean run exited with $?"
took=$((($(date +%s%N) - began) / 1000000))
echo "a clean run of $files drawings: $took ms, of which starting $ready ms"
span=$((took > ready ? took - ready : 1))
while read -r sum path; do new["${path##*/}"]=$sum; done < <(cd "$clean" && sha256sum -- "${names[@]}")

jobs=(1 2 4 8)
out="$work/out"
killed_new=0 killed_old=0
for ((t = 0; t < trials; t++)); do
  rm -rf "$out"
  mkdir "$out"
  for name in "${names[@]}"; do echo "previous output of $name" > "$out/$name"; done
  while read -r sum path; do old["${path##*/}"]=$sum; done < <(cd "$out" && sha256sum -- "${names[@]}")
  j=${jobs[t % ${#jobs[@]}]}
  # Anywhere from the end of the start to the end of a run.
  delay=$((ready + (RANDOM * 32768 + RANDOM) % (span + 1)))
  start -q -j "$j" -o "$(place "$out")" "$(place "$src")"
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null

  declare -A now=()
  # The names and the backups, in one look.
  while read -r sum path; do now["${path##*/}"]=$sum; done < <(cd "$out" && find . -maxdepth 1 -type f -print0 | xargs -0 sha256sum)
  bad=0 fresh=0
  for name in "${names[@]}"; do
    backup="${name%.*}.BAK"
    if [ -z "${now[$name]:-}" ]; then
      [ $bad -lt 5 ] && fail "trial $t (-j $j, killed at $delay ms): no file at $name"
      bad=$((bad + 1))
    elif [ "${now[$name]}" = "${new[$name]}" ]; then
      fresh=$((fresh + 1))
      if [ "${now[$backup]:-}" != "${old[$name]}" ]; then
        [ $bad -lt 5 ] && fail "trial $t (-j $j, killed at $delay ms): $name is new but its old output is not $backup"
        bad=$((bad + 1))
      fi
    elif [ "${now[$name]}" != "${old[$name]}" ]; then
      [ $bad -lt 5 ] && fail "trial $t (-j $j, killed at $delay ms): $name is neither its old output nor the new one"
      bad=$((bad + 1))
    fi
  done
  [ $bad -gt 5 ] && echo "     trial $t: $bad of $files names in all"
  killed_new=$((killed_new + fresh))
  killed_old=$((killed_old + files - fresh - bad))

  # The next run finishes the work.
  run -q -j "$j" -o "$(place "$out")" "$(place "$src")" || fail "trial $t: the next run exited with $?"
  now=()
  while read -r sum path; do now["${path##*/}"]=$sum; done < <(cd "$out" && sha256sum -- "${names[@]}" 2>/dev/null)
  differ=0
  for name in "${names[@]}"; do [ "${now[$name]:-}" = "${new[$name]}" ] || differ=$((differ + 1)); done
  [ $differ -eq 0 ] || fail "trial $t: after the next run $differ outputs differ from the clean run's"
  left="$(ls -A "$out" | grep -c '^\.kelvoran-tmp-')"
  [ "$left" -eq 0 ] || fail "trial $t: the next run left $left temporary files"
  unset now
done
echo "$trials trials: when killed, $killed_new outputs were new and $killed_old old"
[ $failures -eq 0 ] && echo "every output name held its old file or the whole new one"
exit $((failures > 0))
