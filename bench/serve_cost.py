#!/usr/bin/python3
"""The host CPU the browser view costs: TOVA drawing its traces for SECONDS of machine time,
headless --realtime without --serve, with --serve and 0, 1 and 10 clients streaming the view, and
in the window (under Xvfb) for comparison. Each figure is the process's CPU time as --stats
reports it (getrusage), as a share of one core over the machine time, the median of RUNS runs. Given several builds,
their runs take turns, case by case, so that each column sees the same host.

    bench/serve_cost.py [--seconds SECONDS] [--runs RUNS] TOVA_EXE [TOVA_EXE ...]

The clients read the stream as a browser would (every screen and state as it comes) but decode
nothing; their own CPU is not counted."""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

STATS = re.compile(r"machine time ([\d.]+) s, wall time [\d.]+ s, host CPU ([\d.]+) s")
URL = re.compile(r"--serve: the browser view is at http://([\d.]+):(\d+)/")


def stream(address, stop, received):
    try:
        with socket.create_connection(address, timeout=5) as s:
            s.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            while not stop.is_set():
                chunk = s.recv(1 << 20)
                if not chunk:
                    return
                received[0] += len(chunk)
    except OSError:
        return


def run(tova, seconds, args, clients=0, window=False):
    work = tempfile.mkdtemp(prefix="tova-serve-cost-")
    command = [tova, "--program-dir", work, "--run-for", "%ds" % seconds, "--stats"] + args
    if window:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + command
    else:
        command.insert(1, "--realtime")
    process = subprocess.Popen(command, cwd=work, stderr=subprocess.PIPE, text=True)
    stop = threading.Event()
    threads, received = [], [0]
    if clients:
        line = process.stderr.readline()
        found = URL.search(line)
        if not found:
            raise SystemExit("no browser view: " + line)
        address = (found.group(1), int(found.group(2)))
        for _ in range(clients):
            t = threading.Thread(target=stream, args=(address, stop, received))
            t.start()
            threads.append(t)
    rest = process.stderr.read()
    process.wait()
    stop.set()
    for t in threads:
        t.join()
    shutil.rmtree(work, ignore_errors=True)
    found = STATS.search(rest)
    if not found:
        raise SystemExit("no --stats in: " + rest)
    # Over the machine time, not the wall time: a run whose end waits for its clients would
    # otherwise look cheaper for the wait.
    return 100 * float(found.group(2)) / float(found.group(1)), received[0] / seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tova", nargs="+", help="tova executables, one column each")
    parser.add_argument("--seconds", type=int, default=10, help="machine time of each run")
    parser.add_argument("--runs", type=int, default=3, help="runs of each case and build")
    options = parser.parse_args()
    cases = [
        ("headless --realtime, no --serve", [], 0, False),
        ("--serve, no client", ["--serve", "0"], 0, False),
        ("--serve, 1 client", ["--serve", "0"], 1, False),
        ("--serve, 10 clients", ["--serve", "0"], 10, False),
        ("the window (--scale 2, Xvfb), no --serve", ["--scale", "2"], 0, True),
    ]
    builds = [os.path.abspath(tova) for tova in options.tova]
    print("| | " + " | ".join("%s: CPU, share of one core (median of %d); stream bytes/s"
                              % (tova, options.runs) for tova in builds) + " |")
    print("|---|" + "---|" * len(builds))
    for name, args, clients, window in cases:
        figures = {tova: [] for tova in builds}
        for _ in range(options.runs):
            for tova in builds:
                figures[tova].append(run(tova, options.seconds, args, clients, window))
                time.sleep(0.5)
        cells = []
        for tova in builds:
            cpu = statistics.median(f[0] for f in figures[tova])
            rate = statistics.median(f[1] for f in figures[tova])
            spread = "%.1f–%.1f" % (min(f[0] for f in figures[tova]),
                                    max(f[0] for f in figures[tova]))
            cells.append("%.1f %% (%s)%s" % (cpu, spread,
                                             "; %.0f kB/s" % (rate / 1000) if clients else ""))
        print("| %s | %s |" % (name, " | ".join(cells)))
        sys.stdout.flush()
    print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
