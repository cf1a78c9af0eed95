#!/usr/bin/env bash
# Builds the libFuzzer targets in their own tree (build-fuzz/, clang) and runs every one of them at
# the same time for the given number of seconds (default 10; 0 only builds). Each starts from its
# seeds in fuzz/corpus/<target>/ and keeps what it learns in build-fuzz/corpus/<target>/; findings
# (the input that failed) and each target's log land in build-fuzz/findings/. Prints one line per
# target with its executions and result; exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
seconds=${1:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
[ "$seconds" -eq 0 ] && exit 0
mkdir -p build-fuzz/findings build-fuzz/corpus
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

targets=()
for binary in build-fuzz/bin/*_fuzz; do targets+=("$(basename "$binary" _fuzz)"); done
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  # A single input running 10 s is a finding too (a hang).
  "build-fuzz/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" "build-fuzz/corpus/$target" "${seeds[@]}" \
    >"build-fuzz/findings/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="FOUND (see build-fuzz/findings/$target.log)"; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/findings/$target.log" | tail -1)
  printf 'fuzz: %-22s %12s executions in %ss  %s\n' "$target" "${runs:-?}" "$seconds" "$result"
done
exit "$failed"
