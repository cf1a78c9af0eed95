#!/usr/bin/env bash
# Set-up, build, then `kestrove` with the given arguments (default: request).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
if [ $# -eq 0 ]; then set -- request; fi
exec build/bin/kestrove "$@"
