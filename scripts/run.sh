#!/usr/bin/env bash
# Installs what is missing, builds the release configuration (tova and boardtest) and starts the
# recorder in a window on the simulated board. Without a display it runs headless for a few seconds
# and writes a screenshot.
# Extra arguments go to the program (host options first, then the DOS command tail).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target tova boardtest
program=build/release/tova
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  status=0
  "$program" "$@" || status=$?
  # 125: the host could not open the window (a display that cannot be used); anything else is
  # the program's or the window's own ending.
  if [ "$status" -ne 125 ]; then
    exit "$status"
  fi
  echo "The window could not be opened: running headless for 10 s of machine time instead." >&2
else
  echo "No display found: running headless for 10 s of machine time instead." >&2
fi
shot="$PWD/build/tova-headless.png"
status=0
"$program" --headless --run-for 10s --screenshot "$shot" "$@" || status=$?
# 124: the run was stopped by --run-for, as intended.
if [ "$status" -ne 0 ] && [ "$status" -ne 124 ]; then
  exit "$status"
fi
echo "Screenshot: $shot"
