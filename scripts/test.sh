#!/usr/bin/env bash
# Installs what is missing, builds the debug configuration with GCC and with clang and the
# sanitizer (ASan + UBSan) one, warnings as errors in all three, runs every test in each, then
# runs each fuzz target for 20 s (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
python3 scripts/check-layering.py
jobs=$(nproc)
for preset in debug clang asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
FUZZ_BUILD_JOBS="$jobs" scripts/fuzz.sh 20
