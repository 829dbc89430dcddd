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
winpath() { WINEPREFIX="$(realpath -m "$prefix")" WINEDEBUG=-all winepath -w "$1" 2>/dev/null; }
sums() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
