#!/usr/bin/env bash
# Set-up, build the command and the modules it loads, then `kestrove` with the given arguments
# (default: request).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "run.sh: building kestrove (under a minute on first use on 2 cores)..." >&2
cmake --preset default >/dev/null
cmake --build --preset default --target kestrove -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
if [ $# -eq 0 ]; then set -- request; fi
exec build/bin/kestrove "$@"
