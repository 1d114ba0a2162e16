#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset for SECONDS each (default 60), starting from the
# committed seeds; the corpus it grows stays in the build tree. Fails on the first finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
rm -f "$build"/crash-* "$build"/leak-* "$build"/timeout-* "$build"/oom-*
for target in Icr2Table N4Table Explode Path KelpRun; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  echo "-- fuzz_$target: ${seconds}s"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -dict=fuzz/kelp.dict -artifact_prefix="$build/" -print_final_stats=1 \
    "$corpus" fuzz/corpus/$target 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==|SUMMARY|Done)' || true
  if ls "$build"/crash-* "$build"/leak-* "$build"/timeout-* "$build"/oom-* >/dev/null 2>&1; then
    echo "fuzz_$target found a problem:"; ls "$build"/crash-* "$build"/leak-* "$build"/timeout-* "$build"/oom-* 2>/dev/null
    exit 1
  fi
done
echo "fuzzing: no finding"
