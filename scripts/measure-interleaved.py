#!/usr/bin/env python3
"""Headless speed of the two programs for two or more Release builds, measured side by side.

    scripts/measure-interleaved.py [--runs 9] [--seconds 600] BUILD [BUILD ...]

The runs of the builds take turns (A B A B ...), so that a host busy with other work slows them
alike; each figure is the median wall time of the process and its median CPU time (user + sys),
as machine seconds per wall (and CPU) second. TOVA runs in a fresh program directory each time,
so from its defaults. A run that --run-for stops exits with 124.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

FIGURES = [
    ("TOVA sweep, speed 10", "tova", []),
    ("TOVA sweep, speed 1", "tova", ["--script", "speed1.script"]),
    ("TOVA scroll, speed 10", "tova", ["--script", "scroll.script"]),
    ("boardtest", "boardtest", []),
]


def run_once(command, work):
    program_dir = os.path.join(work, "program-dir")
    shutil.rmtree(program_dir, ignore_errors=True)
    os.mkdir(program_dir)
    start = time.monotonic()
    process = subprocess.Popen(command, cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 124):
        raise SystemExit(f"{command[0]} exited with {code}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--seconds", type=int, default=600)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds]
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "speed1.script"), "w") as f:
            f.write("wait 300ms\ntype ........\n")
        with open(os.path.join(work, "scroll.script"), "w") as f:
            f.write("wait 300ms\nkey X\n")
        print("| figure | build | median wall | median CPU | machine time per wall (CPU) time |")
        print("|---|---|---|---|---|")
        for name, program, extra in FIGURES:
            times = {b: [] for b in builds}
            for _ in range(args.runs):
                for build in builds:
                    command = [os.path.join(build, program), "--headless", "--run-for",
                               f"{args.seconds}s"] + extra
                    if program == "tova":
                        command += ["--program-dir", "program-dir"]
                    times[build].append(run_once(command, work))
            for build in builds:
                wall = statistics.median(t[0] for t in times[build])
                cpu = statistics.median(t[1] for t in times[build])
                print(f"| {name} | {build} | {wall:.3f} s | {cpu:.3f} s | "
                      f"{args.seconds / wall:.0f}x ({args.seconds / cpu:.0f}x) |", flush=True)


if __name__ == "__main__":
    main()
