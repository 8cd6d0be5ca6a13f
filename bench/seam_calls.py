#!/usr/bin/env python3
"""The seam calls of bench_model_cost's bare copy of the recorder, by kind, per machine second.

    bench/seam_calls.py [BUILD]      # a Debug build (nothing inlined), build/debug by default

Runs BUILD/bench/bench_model_cost under callgrind with a dump at each measured display (the sweep,
then the scroll) and sums the calls into `bare_platform::` functions (the stand-in seam that the
bare copy is compiled against) over the bench's seven repeats of one second.
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile

REPEATS = 7


def calls_by_function(path):
    names = {}
    calls = collections.Counter()
    callee = None
    with open(path, encoding="utf-8", errors="replace") as dump:
        for line in dump:
            named = re.match(r"^(cfn|fn)=\((\d+)\)(?: (.*))?", line)
            if named:
                kind, number, name = named.groups()
                if name:
                    names[number] = name
                if kind == "cfn":
                    callee = number
                continue
            count = re.match(r"^calls=(\d+)", line)
            if count and callee is not None:
                calls[callee] += int(count.group(1))
    seam = collections.Counter()
    for number, count in calls.items():
        name = names.get(number, "")
        if name.startswith("bare_platform::") and "anonymous" not in name:
            seam[name.split("(")[0].removeprefix("bare_platform::")] += count
    return seam


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/debug"
    bench = os.path.abspath(os.path.join(build, "bench", "bench_model_cost"))
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "calls.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=no",
                        "--dump-before=*measure*", f"--callgrind-out-file={out}", bench],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # calls.out.1 is the start-up, .2 the sweep, and the last dump the scroll.
        dumps = {"sweep": f"{out}.2", "scroll": out}
        if not all(os.path.exists(path) for path in dumps.values()):
            raise SystemExit(f"unexpected dumps: {sorted(glob.glob(out + '*'))}")
        for display, path in dumps.items():
            seam = calls_by_function(path)
            total = sum(seam.values()) / REPEATS
            parts = ", ".join(f"{name} {count / REPEATS:,.0f}" for name, count in seam.most_common())
            print(f"{display}: {total:,.0f} seam calls a machine second ({parts})")


if __name__ == "__main__":
    main()
