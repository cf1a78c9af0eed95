#!/usr/bin/env bash
# Set-up, build and the whole test suite, with the system compiler in build/, then the Windows
# build under Wine (scripts/test-windows.sh: the same sources cross-built, in build-windows/).
#   --sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   --clang     with clang instead (build-clang/, or build-clang-asan/ with --sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

sanitize=0
clang=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    --clang) clang=1 ;;
    *) echo "test.sh: unknown option $a (--sanitize, --clang)" >&2; exit 2 ;;
  esac
done
case "$clang$sanitize" in
  00) preset=default ;;
  01) preset=asan ;;
  10) preset=clang ;;
  11) preset=clang-asan ;;
esac

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
# The default run also proves the Windows build, so that no change lands that breaks it.
if [ "$clang$sanitize" = 00 ]; then
  bash scripts/test-windows.sh
fi
