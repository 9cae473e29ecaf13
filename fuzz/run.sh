#!/usr/bin/env bash
# Runs every fuzz target for a bounded time over its committed seeds (fuzz/corpus/<target>), all
# at once, one core each. What a run discovers goes to a scratch corpus, not into the tree; a
# crashing input is copied to BUILD/fuzz-crashes/ and the run fails.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_EACH]
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=(prefs progress scene input image)
# Longest input in bytes: room for every seed, small enough for many runs a second.
declare -A max_len=([prefs]=4096 [progress]=2048 [scene]=8192 [input]=4096 [image]=8192)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-crashes"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  "$build/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$t-" \
    "$work/$t" "$here/corpus/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$')
    echo "fuzz_$t: ${runs:-?} runs in $seconds s, no failure"
  else
    failed=1
    echo "fuzz_$t FAILED; the end of its log:"
    tail -n 60 "$work/$t.log"
  fi
done
exit "$failed"
