#!/usr/bin/python3
"""The host CPU the browser view costs: TOVA drawing its traces for SECONDS of machine time,
headless --realtime without --serve, with --serve and 0, 1 and 10 clients streaming the view, and
in the window (under Xvfb) for comparison. Each figure is the process's CPU time as --stats
reports it (getrusage), as a share of one core, the median of RUNS runs.

    bench/serve_cost.py TOVA_EXE [SECONDS [RUNS]]

The clients read the stream as a browser would (every screen and state as it comes) but decode
nothing; their own CPU is not counted."""

import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

STATS = re.compile(r"host CPU ([\d.]+) s \(([\d.]+)% of one core")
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
    return float(found.group(2)), received[0] / seconds


def main():
    tova = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    cases = [
        ("headless --realtime, no --serve", [], 0, False),
        ("--serve, no client", ["--serve", "0"], 0, False),
        ("--serve, 1 client", ["--serve", "0"], 1, False),
        ("--serve, 10 clients", ["--serve", "0"], 10, False),
        ("the window (--scale 2, Xvfb), no --serve", ["--scale", "2"], 0, True),
    ]
    print("| | process CPU, share of one core (median of %d) | stream bytes/s to clients |"
          % runs)
    print("|---|---|---|")
    for name, args, clients, window in cases:
        figures = [run(tova, seconds, args, clients, window) for _ in range(runs)]
        cpu = statistics.median(f[0] for f in figures)
        rate = statistics.median(f[1] for f in figures)
        print("| %s | %.1f %% | %s |" % (name, cpu, "%.0f kB/s" % (rate / 1000) if clients else "-"))
        sys.stdout.flush()
        time.sleep(0.5)


if __name__ == "__main__":
    main()
