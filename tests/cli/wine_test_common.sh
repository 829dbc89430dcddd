# What the shell tests of the Windows programs under Wine share; sourced by each after it
# has set wine_run, prefix and pack_exe from its arguments.

# Wine maps file names through the locale's character set: a UTF-8 one for the Japanese
# names, whatever the caller has (none at all on a minimal machine).
export LC_ALL=C.UTF-8
unset LANGUAGE

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
wpack() { "$wine_run" "$prefix" "$pack_exe" "$@"; }
# The Windows spelling of a Linux path, as a user of the program would type it (Z:\...).
# On a loaded machine winepath now and then prints a failure of its own in place of the
# path ("ShellExecuteEx failed"): what is not a drive's path is asked for again.
winpath() {
  local spelt try
  for try in 1 2 3 4 5; do
    spelt="$(WINEPREFIX="$(realpath -m "$prefix")" WINEDEBUG=-all winepath -w "$1" 2>/dev/null)"
    case "$spelt" in [A-Za-z]:\\*) echo "$spelt"; return 0 ;; esac
    sleep 1
  done
  echo "winpath: no Windows path for $1 (last: $spelt)" >&2
  return 1
}
sums() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
