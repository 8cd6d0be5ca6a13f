#!/usr/bin/env bash
# Peak memory (resident set) of replaying long recordings, which are read as they play:
#   scripts/measure-replay-memory.sh [build/release]
# A 12-hour 16-bit mono WAV at 8 kHz (660 MiB, made by sox) and a session of 4 GiB of samples in a
# 4 MB archive (made by Python's zipfile), each played whole within the run: at 8 MHz and at
# 30 MHz the file passes through its reader in under a minute of machine time. A run of the
# same length replaying a constant is the reference. Every figure is GNU time's maximum RSS.
set -euo pipefail
build=${1:-build/release}
tova="$(cd "$build" && pwd)/tova"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir prog
sox -D -r 8000 -c 1 -n -b 16 -e signed-integer long.wav synth 12:00:00 sine 1 vol 0.5
sox -D -r 8000 -c 8 -n -b 16 -e signed-integer eight.wav synth 1:00:00 sine 1 vol 0.5
python3 - <<'PY'
import zipfile
meta = ("[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=1 kHz\ntotal analog=1\n"
        "analog1=AD0\n")
with zipfile.ZipFile("zeros.sr", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("version", "2")
    z.writestr("metadata", meta)
    block = bytes(64 << 20)
    with z.open("analog-1-1-1", "w", force_zip64=True) as member:
        for _ in range(64):
            member.write(block)
PY
peak() {  # NAME SOURCE [SOURCE of input 1 ...]
    local name=$1 inputs=() n=0
    shift
    for source in "$@"; do
        inputs+=(--input "$n=$source")
        n=$((n + 1))
    done
    /usr/bin/time -f '%M %e' -o rss.txt "$tova" --headless --board sim --program-dir prog \
        --run-for 50s "${inputs[@]}" >/dev/null 2>err.txt || [ $? -eq 124 ] || { cat err.txt; exit 1; }
    local file=${1#file:}
    file=${file%%#*}
    file=${file%%:*}
    local size=
    [ -f "$file" ] && size=$(du -h --apparent-size "$file" | cut -f1)
    read -r kb seconds < <(tail -n 1 rss.txt)
    printf '| %s | %s | %s MB | %s s |\n' "$name" "$size" "$((kb / 1024))" "$seconds"
}
echo "| replay | file | peak RSS | wall time |"
echo "|---|---|---|---|"
peak "constant (reference)" "const:100"
peak "12 h 16-bit WAV, 8 kHz, played at 8 MHz" "file:long.wav:8000000"
peak "session, 4 GiB of samples, played at 30 MHz" "file:zeros.sr:30000000"
peak "8 inputs on one 1 h 8-channel WAV, 8 kHz, played at 800 kHz" \
    file:eight.wav#{0..7}:800000
