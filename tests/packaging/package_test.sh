#!/usr/bin/env bash
# Builds the Debian package of a finished build with `cpack -G DEB` into a scratch folder,
# checks its file list and its Depends, unpacks it into a scratch root and runs the
# installed kelvoran-pack there.
# Usage: package_test.sh CPACK BUILD_DIR WINDOW_BUILT(0|1) VERSION
set -u
cpack="$1"
build="$2"
window="$3"
version="$4"

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; failures=$((failures + 1)); fi
}

work="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The package goes into the scratch folder, the build folder is only read.
if ! (cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL - cpack -G DEB"
  exit 1
fi
deb="$(ls "$work"/out/kelvoran_"$version"_*.deb 2>/dev/null)"
check "one package named kelvoran_${version}_ARCH.deb" test -f "$deb"
[ -f "$deb" ] || exit 1

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected=(
  /usr/bin/kelvoran-pack
  /usr/share/bash-completion/completions/kelvoran-pack
  /usr/share/man/man1/kelvoran-pack.1.gz
  /usr/share/mime/packages/kelvoran.xml
)
if [ "$window" = 1 ]; then
  expected+=(
    /usr/bin/kelvoran
    /usr/share/applications/kelvoran.desktop
    /usr/share/icons/hicolor/scalable/apps/kelvoran.svg
    /usr/share/man/man1/kelvoran.1.gz
  )
fi
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
check "the package holds exactly the expected files" diff -u "$work/expected" "$work/files"
check "every file belongs to root" test -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"

# Depends as dpkg-shlibdeps found them, each of them a package this machine has (the
# programs were built and run here), so apt-get can satisfy them on Debian 12.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "     Depends: $depends"
check "Depends names the C library" grep -q 'libc6 (>= ' <<<"$depends"
[ "$window" = 1 ] && check "Depends names the Qt widgets" grep -q 'libqt6widgets6' <<<"$depends"
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
for dep in $(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|.*//' | tr -d ' '); do
  check "$dep is installed here" installed "$dep"
done

# Unpacked into a scratch root: the installed program runs and its man page is whole.
root="$work/root"
dpkg -x "$deb" "$root"
check "the installed kelvoran-pack --version runs" \
  test "$("$root/usr/bin/kelvoran-pack" --version)" = "kelvoran-pack $version"
check "the installed programs carry no debugging sections" \
  test -z "$(objdump -h "$root/usr/bin/kelvoran-pack" | grep '\.debug_')"
check "the man page is compressed and starts as a man page" \
  sh -c "gzip -dc '$root/usr/share/man/man1/kelvoran-pack.1.gz' | grep -q '^\\.TH \"kelvoran-pack\" \"1\"'"

[ $failures -eq 0 ] && echo "all package checks passed" || echo "$failures package checks failed"
exit $((failures > 0))
