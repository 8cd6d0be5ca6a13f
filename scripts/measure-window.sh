#!/usr/bin/env bash
# The window's CPU share against a --realtime headless run of the same program, side by side for
# one or more Release builds, under Xvfb (software X server, no GPU):
#   scripts/measure-window.sh build/release [/path/to/other/build/release ...]
# Each row: the process's CPU time over 10 s of machine time at the wall clock's pace, as --stats
# reports it (seconds, and share of one core). The last row is a window run of 100 ms: what the
# window's opening costs (SDL, the X connection, the shared image), which the 10 s rows include;
# the scroll's steady share is (CPU of the 10 s run - CPU of the 100 ms run) / 9.9 s.
set -euo pipefail
seconds=${SECONDS_PER_RUN:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'wait 300ms\nkey X\n' > "$work/scroll.script"
cd "$work"

share() {
    # From --stats: "host CPU 0.044 s (1.5% of one core; ...)" gives "0.044 s | 1.5 %".
    grep -o 'host CPU [0-9.]* s ([0-9.]*%' | head -1 | sed 's/host CPU \([0-9.]*\) s (\([0-9.]*\)%/\1 s | \2 %/'
}

run() {
    local build=$1 name=$2
    shift 2
    rm -rf program-dir && mkdir program-dir
    local got
    got=$("$@" 2>&1 >/dev/null | share || true)
    echo "| $name | $build | $got |"
}

echo "| run | build | CPU | share of one core |"
echo "|---|---|---|---|"
for b in "$@"; do
    build=$(cd "$OLDPWD" && cd "$b" && pwd)
    tova="$build/tova --program-dir program-dir --run-for ${seconds}s --stats"
    run "$build" "sweep, speed 10, --realtime headless" $tova --headless --realtime
    run "$build" "sweep, speed 10, window --scale 2" xvfb-run -a -s "-screen 0 1920x1080x24" $tova --scale 2
    run "$build" "scroll, speed 10, --realtime headless" $tova --headless --realtime --script scroll.script
    run "$build" "scroll, speed 10, window --scale 3" xvfb-run -a -s "-screen 0 2048x1536x24" $tova --scale 3 --script scroll.script
    run "$build" "window --scale 3 for 100 ms (opening)" xvfb-run -a -s "-screen 0 2048x1536x24" \
        "$build/tova" --program-dir program-dir --run-for 100ms --stats --scale 3 --script scroll.script
done
