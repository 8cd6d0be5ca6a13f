#!/bin/sh
# The memory a CSV replay takes, by the file's length: the largest resident set of a headless
# run replaying a small and a large CSV (eight inputs of one file), with /usr/bin/time.
#   bench/csv_replay_memory.sh [TOVA]   (default build/release/tova)
set -eu
tova=$(realpath "${1:-build/release/tova}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
for rows in 10000 4000000; do
    python3 - "$rows" <<'PY'
import sys
rows = int(sys.argv[1])
with open("r%d.csv" % rows, "w") as f:
    f.write("time_ms;a [V];b [V]\n")
    for k in range(rows):
        f.write("%d;%d,%02d;%d,%02d\n" % (k, k % 5, k % 100, (k // 7) % 5, (k * 3) % 100))
PY
    size=$(du -m "r$rows.csv" | cut -f1)
    inputs=""
    for n in 0 1 2 3 4 5 6 7; do
        inputs="$inputs --input $n=file:r$rows.csv#$((n % 2))"
    done
    /usr/bin/time -f "%M %e" -o time.txt "$tova" --headless --no-printer --program-dir . \
        --run-for 600s $inputs 2>/dev/null || true
    read -r kb seconds <<EOT
$(tail -n 1 time.txt)
EOT
    echo "$rows rows ($size MB): largest resident set $((kb / 1024)) MB, wall $seconds s"
done
