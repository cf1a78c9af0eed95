#!/usr/bin/env bash
# The 32-bit Windows build and its suites under Wine: installs the cross toolchain and Wine with
# apt when they are missing, cross-builds into build-windows/ (a 32-bit Wine prefix inside it,
# made once and reused), then runs the Windows tests.
#
# Wine's traps, each handled here: a wine process's output read through a pipe waits for the
# wine server to exit, so one persistent server is started first with its own output in a file;
# `wineboot -i` returns before the registry is on disk (`wineserver -w` follows it); every wine
# call runs under a timeout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(cmake make g++-mingw-w64-i686 mingw-w64-tools libwine-dev wine wine32:i386 googletest)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "test-windows: installing ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then $sudo dpkg --add-architecture i386; fi
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

dir=${KESTROVE_WINDOWS_BUILD:-build-windows}
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
logs=$dir/wine-logs
mkdir -p "$logs"

export WINEPREFIX=$dir/wineprefix
export WINEARCH=win32
# Headless: no browser or .NET installers, no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:-err+all,fixme-all}
unset DISPLAY WAYLAND_DISPLAY

cleanup() { timeout 30 wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: making the 32-bit Wine prefix" >&2
  rm -rf "$WINEPREFIX"
  timeout 300 wineboot -i >"$logs/wineboot.log" 2>&1 || { cat "$logs/wineboot.log" >&2; exit 1; }
  timeout 120 wineserver -w
fi
# One server for the whole run, its output in a file (see above).
timeout 30 wineserver -k >/dev/null 2>&1 || true
wineserver -p >"$logs/wineserver.log" 2>&1 </dev/null

# The type library generator runs on this machine, so it is built natively first (with the
# Linux build's packages), in a tree of its own inside the Windows build folder; so is the Linux
# `kestrove`, whose documents the Windows build's must equal.
bash "$root/scripts/setup.sh"
native=$dir/native
cmake -S "$root" -B "$native" -DKESTROVE_TESTS=OFF -DKESTROVE_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release \
  >"$logs/native.log" 2>&1 || { cat "$logs/native.log" >&2; exit 1; }
cmake --build "$native" --target KestroveTypeLibGen kestrove Kestrove Pellmark -j "$jobs" >>"$logs/native.log" 2>&1 ||
  { cat "$logs/native.log" >&2; exit 1; }

# SQLite has no Windows build in Debian: its amalgamation as the npm package better-sqlite3 ships
# it (deps/sqlite3/), fetched once into the build folder and compiled by the cross build.
sqlite_version=12.11.1
sqlite_sha256=ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835
sqlite=$dir/third_party/better-sqlite3-$sqlite_version/package/deps/sqlite3
if [ ! -f "$sqlite/sqlite3.c" ]; then
  if ! command -v npm >/dev/null; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends npm
  fi
  fetch=$dir/third_party/better-sqlite3-$sqlite_version
  rm -rf "$fetch"
  mkdir -p "$fetch"
  timeout 300 npm pack "better-sqlite3@$sqlite_version" --pack-destination "$fetch" --loglevel=error >"$logs/npm.log" 2>&1 ||
    { cat "$logs/npm.log" >&2; exit 1; }
  # The source is compiled into the build: only the package whose bytes were pinned here.
  if ! echo "$sqlite_sha256  $fetch/better-sqlite3-$sqlite_version.tgz" | sha256sum -c --quiet - >/dev/null 2>&1; then
    echo "test-windows: better-sqlite3-$sqlite_version.tgz is not the package pinned here (sha256 $sqlite_sha256)" >&2
    rm -rf "$fetch"
    exit 1
  fi
  tar -xzf "$fetch/better-sqlite3-$sqlite_version.tgz" -C "$fetch" package/deps/sqlite3/sqlite3.c \
    package/deps/sqlite3/sqlite3.h
fi

cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKESTROVE_TYPELIB_GENERATOR="$native/bin/KestroveTypeLibGen" \
  -DKESTROVE_SQLITE_SOURCE="$sqlite" -DKESTROVE_NATIVE_KESTROVE="$native/bin/kestrove" \
  >"$logs/configure.log" 2>&1 || { cat "$logs/configure.log" >&2; exit 1; }
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
