#!/usr/bin/env bash
# Runs one Windows program under Wine for ctest (the cross build's emulator) with the program's
# output put through a file: a wine process that starts the prefix's services hands them its
# output pipe, and a reader of that pipe would wait for them to exit, which they never do.
# KESTROVE_WINE_TIMEOUT (seconds, default 600) bounds the run.
set -uo pipefail
out=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")
timeout "${KESTROVE_WINE_TIMEOUT:-600}" wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
