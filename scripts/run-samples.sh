#!/usr/bin/env bash
# The main job: packs the layers of the bundled sample drawings into a fresh folder and
# shows what happened.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
out="$(mktemp -d "${TMPDIR:-/tmp}/kelvoran-samples-XXXXXX")"
echo "Packing layers of $root/samples into $out"
set +e
"$root/build/src/cli/kelvoran-pack" -r -o "$out" "$root/samples"
status=$?
set -e
echo
echo "Packing map of each sample (dry run):"
"$root/build/src/cli/kelvoran-pack" -n -r -o "$out" "$root/samples"
echo
echo "Packed files in $out:"
(cd "$out" && find . -type f | sort | xargs ls -l)
exit $status
