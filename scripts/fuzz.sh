#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for SECONDS (default 20),
# all at once; fails when any of them finds a crash, a sanitizer report, a leak or a timeout.
#   scripts/fuzz.sh            the short run of the test command
#   scripts/fuzz.sh 3600       an hour each
# Seeds come from tests/fuzz/corpus/NAME; what a run learns stays in build/fuzz/corpus/NAME for the
# next one, and a crashing input is kept as build/fuzz/artifacts/NAME-crash-... .
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${FUZZ_BUILD_JOBS:-6}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
targets=(settings command_tail script source_words printout replay)
mkdir -p build/fuzz/artifacts build/fuzz/logs
pids=()
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  "build/fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build/fuzz/artifacts/$target-" "build/fuzz/corpus/$target" \
    "tests/fuzz/corpus/$target" >"build/fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: $(grep -aEo 'Done [0-9]+ runs.*' "build/fuzz/logs/${targets[$i]}.log" | tail -1)"
  else
    echo "fuzz ${targets[$i]}: FAILED, see build/fuzz/logs/${targets[$i]}.log" >&2
    # The report's head (what and where) and its last lines (the input kept), not the shadow map.
    log="build/fuzz/logs/${targets[$i]}.log"
    grep -a -m1 -A24 -E '^==[0-9]+==ERROR|runtime error|deadly signal|Timeout|out-of-memory' "$log" >&2 || true
    tail -n 3 "$log" >&2
    artifact=$(ls -t "build/fuzz/artifacts/${targets[$i]}-"* 2>/dev/null | head -1 || true)
    if [[ -n "$artifact" && $(stat -c %s "$artifact") -le 4096 ]]; then
      echo "the input, base64:" >&2
      base64 -w 100 "$artifact" >&2
    fi
    failed=1
  fi
done
exit "$failed"
