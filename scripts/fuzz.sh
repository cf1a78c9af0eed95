#!/usr/bin/env bash
# Builds the libFuzzer targets in their own tree (build-fuzz/, clang) and runs each for the
# given number of seconds (default 10; 0 only builds). Findings land in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
seconds=${1:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
[ "$seconds" -eq 0 ] && exit 0
mkdir -p build-fuzz/findings
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in OLAPrecisionInteger_fuzz OLAString_fuzz OlaBuild_fuzz; do
  echo "fuzz: $target for ${seconds}s" >&2
  build-fuzz/bin/$target -max_total_time="$seconds" -artifact_prefix=build-fuzz/findings/"$target"- -print_final_stats=1
done
