#!/usr/bin/env python3
"""The window's CPU time against a headless --realtime run, in rounds taking turns between builds.

    scripts/measure-window-rounds.py [--rounds 3] [--seconds 10] BUILD [BUILD ...]

Each round runs, for each Release build (in turn, the order reversed every other round so that a
host busy with other work slows them alike): the scroll (`wait 300ms`, `key X`) headless with
--realtime and in the window at --scale 3, the sweep headless with --realtime and in the window
at --scale 2, the windows under Xvfb. Each figure is the median of the process's CPU seconds as
--stats gives them, with every round's; the last lines give the window's share against the
headless run's, with and without the 0.05 s that opening the window costs
(scripts/measure-window.sh's last row measures it).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile

OPENING_SECONDS = 0.05
RUNS = {
    "scroll headless": lambda tova: [tova, "--headless", "--realtime", "--script", "scroll.script"],
    "scroll window --scale 3": lambda tova: ["xvfb-run", "-a", "-s", "-screen 0 2048x1536x24", tova,
                                             "--scale", "3", "--script", "scroll.script"],
    "sweep headless": lambda tova: [tova, "--headless", "--realtime"],
    "sweep window --scale 2": lambda tova: ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", tova,
                                            "--scale", "2"],
}


def cpu_seconds(command):
    shutil.rmtree("program-dir", ignore_errors=True)
    os.mkdir("program-dir")
    stderr = subprocess.run(command, capture_output=True, text=True, check=False).stderr
    found = re.search(r"host CPU ([0-9.]+) s", stderr)
    return float(found.group(1)) if found else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("builds", nargs="+")
    args = parser.parse_args()
    builds = [os.path.abspath(b) for b in args.builds]
    times = {}
    with tempfile.TemporaryDirectory() as work:
        os.chdir(work)
        with open("scroll.script", "w", encoding="utf-8") as script:
            script.write("wait 300ms\nkey X\n")
        for round_index in range(args.rounds):
            for build in builds if round_index % 2 == 0 else builds[::-1]:
                for name, command in RUNS.items():
                    times.setdefault((build, name), []).append(cpu_seconds(
                        command(build + "/tova") +
                        ["--program-dir", "program-dir", "--run-for", f"{args.seconds}s", "--stats"]))
            with open("/proc/loadavg", encoding="utf-8") as load:
                print(f"round {round_index + 1}, load {' '.join(load.read().split()[:3])}", flush=True)
    median = {key: statistics.median(values) for key, values in times.items()}
    print("| build | run | median CPU | every round |")
    print("|---|---|---|---|")
    for build in builds:
        for name in RUNS:
            rounds = " ".join(f"{t:.3f}" for t in times[(build, name)])
            print(f"| {build} | {name} | {median[(build, name)]:.3f} s | {rounds} |")
    for build in builds:
        window = median[(build, "scroll window --scale 3")]
        headless = median[(build, "scroll headless")]
        sweep = median[(build, "sweep window --scale 2")] / median[(build, "sweep headless")]
        print(f"{build}: scroll window / headless {window / headless:.2f} "
              f"({(window - OPENING_SECONDS) / headless:.2f} without the opening), "
              f"sweep window / headless {sweep:.2f}")


if __name__ == "__main__":
    main()
