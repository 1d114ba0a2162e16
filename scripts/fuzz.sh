#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset for SECONDS (default 60), all at once, starting from
# the committed seeds; the corpora they grow stay in the build tree. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$PWD
build=$root/build/fuzz
targets=(Icr2Table N4Table Explode Path KelpRun)
for target in "${targets[@]}"; do
  work=$build/run-$target
  rm -rf "$work/findings" && mkdir -p "$work/findings" "$work/corpus"
  # Some targets change their working folder, so every path given is absolute.
  (cd "$work" && "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -dict="$root/fuzz/kelp.dict" \
    -artifact_prefix="$work/findings/" -print_final_stats=1 \
    "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log.txt" 2>&1) &
done
wait || true
status=0
for target in "${targets[@]}"; do
  work=$build/run-$target
  runs=$(grep -E '^stat::number_of_executed_units' "$work/log.txt" | awk '{print $2}' || true)
  echo "fuzz_$target: ${runs:-?} runs in ${seconds}s"
  if [ -n "$(ls -A "$work/findings")" ] || [ -z "$runs" ]; then
    echo "fuzz_$target found a problem:"
    ls "$work/findings"
    grep -E -A12 'ERROR|runtime error|unexpected|written outside|deadly' "$work/log.txt" | head -40
    status=1
  fi
done
exit $status
