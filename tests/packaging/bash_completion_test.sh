#!/usr/bin/env bash
# The bash completion of kelvoran-pack, run through bash-completion's own helpers as an
# interactive shell would: options, folders after -o, drawings for the PATHs.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -u
completion="$1"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "FAIL - bash-completion is not installed"; exit 1; }
# shellcheck disable=SC1090
source "$completion"

failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-completion-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
touch "$work/a.jww" "$work/B.JWC" "$work/notes.txt"
cd "$work" || exit 1

# expect "WORDS..." "EXPECTED REPLIES": completes the last word of the command line.
expect() {
  local -a COMP_WORDS=($1)
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  local COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE="$1" COMP_POINT=${#1}
  COMPREPLY=()
  _kelvoran_pack kelvoran-pack "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got="$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')"
  if [ "$got" = "$2 " ]; then
    echo "ok   - '$1' -> $2"
  else
    echo "FAIL - '$1' -> '$got', expected '$2 '"
    failures=$((failures + 1))
  fi
}

expect "kelvoran-pack --re" "--recursive --relative-to --report"
expect "kelvoran-pack --n" "--null"
expect "kelvoran-pack -o " "folder"
expect "kelvoran-pack --relative-to " "folder"
expect "kelvoran-pack -o out " "B.JWC a.jww folder"
expect "kelvoran-pack --files-from " "B.JWC a.jww folder notes.txt"
expect "kelvoran-pack --report -" "-"

[ $failures -eq 0 ] && echo "all completion cases passed" || echo "$failures completion cases failed"
exit $((failures > 0))
