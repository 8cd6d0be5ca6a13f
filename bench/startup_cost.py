#!/usr/bin/env python3
"""Start-up and peak memory of a short headless run, builds side by side.

Runs, under GNU time, `tova --headless --program-dir DIR --run-for 1ms` (or the options given after --) of each
build in turn, RUNS times, each in a fresh directory, and prints for each build the median wall
time from start to exit and the median peak resident set (the kernel's ru_maxrss of the child),
with the spread of both. With --most-mib, exits 1 when a run of the first build peaks above it.

  bench/startup_cost.py --runs 9 /work/wt/base-c44/build/release build/release
  bench/startup_cost.py --runs 15 --most-mib 11 build/release
  bench/startup_cost.py build/release -- --input 0=sigrok:demo --run-for 1ms
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(executable, options, work):
    program_dir = work / "pd"
    shutil.rmtree(program_dir, ignore_errors=True)
    program_dir.mkdir()
    peak = work / "peak.txt"
    # GNU time reports the peak: a child forked or spawned from here would count this
    # interpreter's pages as its own until it execs. Its own start is in both builds' times.
    command = ["/usr/bin/time", "-f", "%M", "-o", str(peak), str(executable), "--headless",
               "--program-dir", str(program_dir)] + options
    started = time.perf_counter()
    result = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, check=False)
    elapsed = time.perf_counter() - started
    return elapsed, int(peak.read_text().split()[-1]), result.returncode


def main():
    argv = sys.argv[1:]
    options = ["--run-for", "1ms"]
    if "--" in argv:
        options = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--most-mib", type=float,
                        help="the first build's every peak resident set at most this")
    parser.add_argument("builds", nargs="+", type=pathlib.Path,
                        help="build directories holding tova")
    arguments = parser.parse_args(argv)
    builds = arguments.builds
    runs = arguments.runs
    figures = {build: ([], []) for build in builds}
    builds_resolved = {build: build.resolve() / "tova" for build in builds}
    with tempfile.TemporaryDirectory(prefix="tova-startup-") as scratch:
        work = pathlib.Path(scratch)
        for _ in range(runs):
            for build in builds:
                elapsed, peak_kb, code = one_run(builds_resolved[build], options, work)
                if code not in (0, 124):
                    raise SystemExit(f"startup_cost: {build}: exit {code}")
                figures[build][0].append(elapsed)
                figures[build][1].append(peak_kb)
    for build, (times, peaks) in figures.items():
        print(f"{str(build):40} start to exit {statistics.median(times) * 1e3:6.1f} ms "
              f"({min(times) * 1e3:.1f}-{max(times) * 1e3:.1f}), "
              f"peak RSS {statistics.median(peaks) / 1024:5.1f} MiB "
              f"({min(peaks) / 1024:.1f}-{max(peaks) / 1024:.1f})")
    if arguments.most_mib is not None:
        highest = max(figures[builds[0]][1]) / 1024
        if highest > arguments.most_mib:
            raise SystemExit(f"startup_cost: {builds[0]}: a run peaked at {highest:.2f} MiB, "
                             f"more than {arguments.most_mib} MiB")


if __name__ == "__main__":
    main()
