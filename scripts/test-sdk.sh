#!/usr/bin/env bash
# The SDK as another adapter's team meets it: the product (release preset) installed into a
# scratch prefix, examples/adapter built against that prefix alone, registered and asked for a
# request by the installed command; then the Debian package of the same install, its contents
# compared with the install, unpacked into a scratch root and run from there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrove-sdk.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install build-release --prefix "$prefix" >/dev/null

# The example sees the installed package and nothing of this tree.
cmake -S examples/adapter -B "$scratch/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/example" -j "$jobs"

# A user of the installed command: every file in the scratch home.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_STATE_HOME=$scratch/home/.local/state
export XDG_DATA_HOME=$scratch/home/.local/share
unset KESTROVE_REGISTRY KESTROVE_SETTINGS KESTROVE_COMPANY
mkdir -p "$HOME"
k=$prefix/bin/kestrove
company=$scratch/example.kco
"$k" company create "$company" --uid "{8D1C5E2A-7F3B-4A69-B0E4-5C2D9A1F7E36}" >/dev/null
"$k" record set --company "$company" Example:Adapter:Sync 1 LastSeen 20261223 >/dev/null
"$k" register "$scratch/example/ExampleAdapter.so" 2>/dev/null
"$k" request --company "$company" --adapter KestroveExample.NA_Example >"$scratch/example.xml"
printf '%s\n' '<ExampleSyncRq>' '  <LastSeen>20261223</LastSeen>' '</ExampleSyncRq>' >"$scratch/expected.xml"
if ! cmp -s "$scratch/example.xml" "$scratch/expected.xml"; then
  echo "test-sdk: the example adapter's request differs from the expected document:" >&2
  diff "$scratch/expected.xml" "$scratch/example.xml" >&2 || true
  exit 1
fi
# The installed command's own adapter still answers beside it.
"$k" request --company "$company" | grep -q '<CompanyUID>{8D1C5E2A-7F3B-4A69-B0E4-5C2D9A1F7E36}</CompanyUID>'
echo "test-sdk: the example adapter, built against the installed SDK alone, answered its request"

# The Debian package holds the same files where the install puts them.
(cd build-release && cpack -G DEB >/dev/null)
deb=$(ls -t build-release/kestrove_*.deb | head -n 1)
(cd "$prefix" && find . -type f | sort) >"$scratch/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/|./|' | sort >"$scratch/packaged.txt"
if ! diff "$scratch/installed.txt" "$scratch/packaged.txt" >&2; then
  echo "test-sdk: $deb does not hold the files the install puts in place" >&2
  exit 1
fi
dpkg -x "$deb" "$scratch/root"
version=$("$scratch/root/usr/bin/kestrove" --version)
echo "test-sdk: $(basename "$deb") unpacked runs: $version"
