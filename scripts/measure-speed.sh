#!/usr/bin/env bash
# Headless speed of the two programs, side by side for one or more Release builds:
#   scripts/measure-speed.sh build/release [/path/to/other/build/release ...]
# Each figure is hyperfine's median wall time of the whole process, given as machine seconds per
# wall second (times real time). TOVA runs in a fresh program directory, so from its defaults.
set -euo pipefail
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'wait 300ms\ntype ........\n' > "$work/speed1.script"
printf 'wait 300ms\nkey X\n' > "$work/scroll.script"

# figure NAME MACHINE_SECONDS COMMAND...: one row per build.
figure() {
    local name=$1 seconds=$2
    shift 2
    for build in "${builds[@]}"; do
        local dir="$work/program-dir"
        rm -rf "$dir" && mkdir -p "$dir"
        hyperfine -N -i -w 1 -r "$runs" --export-json "$work/h.json" "$build/$*" > /dev/null
        python3 - "$work/h.json" "$seconds" "$name" "$build" <<'PY'
import json, sys
result = json.load(open(sys.argv[1]))["results"][0]
median = result["median"]
cpu = result["user"] + result["system"]
print(f"| {sys.argv[3]} | {sys.argv[4]} | {median:.3f} s | {cpu:.3f} s | {float(sys.argv[2]) / median:.0f}x |")
PY
    done
}

builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
cd "$work"
echo "| figure | build | median wall | mean CPU (user + sys) | machine time per wall time |"
echo "|---|---|---|---|---|"
# A run that --run-for stops exits with 124: hyperfine is told to accept that (-i).
tova="tova --headless --program-dir program-dir --run-for 600s"
figure "TOVA sweep, speed 10, 600 s" 600 "$tova"
figure "TOVA sweep, speed 1, 600 s" 600 "$tova --script speed1.script"
figure "TOVA scroll, speed 10, 600 s" 600 "$tova --script scroll.script"
figure "boardtest, 600 s" 600 "boardtest --headless --run-for 600s"
