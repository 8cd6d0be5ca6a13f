#!/usr/bin/env python3
"""The cost of recording over a long run, and its time axis.

One headless TOVA run per format (and one recording nothing), all eight inputs fed by noise, for
HOURS of machine time. A script dumps the text screen into a FIFO at 0 h, 1 h, HOURS-1 h and
HOURS h; the machine stands still until this script has read it and taken the process's CPU time
(/proc/PID/stat), so each figure is the CPU time of exactly one machine hour. At the end the files
are read with their own tools: the WAV's frames with soxi, the session's with sigrok-cli, the
CSV's last row with Python's csv, against the machine time the run ended at.

    bench/recording/long_run.py build/release/tova [HOURS] [WORKDIR]
"""
import csv
import json
import os
import re
import subprocess
import sys
import threading
import zipfile

FORMATS = ["none", "csv", "wav", "sr"]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(exe, hours, workdir, fmt, results):
    d = os.path.join(workdir, fmt)
    os.makedirs(os.path.join(d, "prog"), exist_ok=True)
    marks = [0, 1, hours - 1, hours]
    fifos = []
    script = []
    at = 0
    for i, hour in enumerate(marks):
        fifo = os.path.join(d, "mark%d.txt" % i)
        if os.path.exists(fifo):
            os.remove(fifo)
        os.mkfifo(fifo)
        fifos.append(fifo)
        ms = hour * 3600 * 1000 + (1 if i == 0 else 0)
        script.append("wait %dms" % (ms - at))
        script.append("text mark%d.txt" % i)
        at = ms
    with open(os.path.join(d, "script.txt"), "w") as f:
        f.write("\n".join(script) + "\n")
    args = [exe, "--headless", "--no-printer", "--program-dir", "prog", "--cwd", ".", "--force",
            "--script", "script.txt", "--run-for", "%dms" % (at + 500), "--stats"]
    for n in range(8):
        args += ["--input", "%d=noise:%d" % (n, n + 1)]
    if fmt != "none":
        args += ["--record", "r." + fmt]
    with open(os.path.join(d, "stderr.txt"), "w") as err:
        proc = subprocess.Popen(args, cwd=d, stderr=err)
        cpu = []
        for fifo in fifos:
            with open(fifo) as f:
                f.read()
            cpu.append(cpu_seconds(proc.pid))
        proc.wait()
    results[fmt] = {"hour1": cpu[1] - cpu[0], "last_hour": cpu[3] - cpu[2], "dir": d,
                    "end_s": (at + 500) / 1000,
                    "stderr": open(os.path.join(d, "stderr.txt")).read()}


def time_axis(fmt, d, end_s):
    """Frame 0's machine time + frames / 1000 against the run's end, in frames."""
    path = os.path.join(d, "r." + fmt)
    if fmt == "wav":
        frames = int(subprocess.run(["soxi", "-s", path], capture_output=True,
                                    text=True).stdout)
        with open(path, "rb") as f:
            head = f.read(4096)
        first = float(re.search(rb"frame 0 at machine time ([0-9.]+) s", head).group(1))
    elif fmt == "sr":
        show = subprocess.run(["sigrok-cli", "-i", path, "--show"], capture_output=True,
                              text=True).stdout
        frames = int(re.search(r"Analog sample count: (\d+)", show).group(1))
        with zipfile.ZipFile(path) as z:
            meta = z.read("metadata").decode()
        first = float(re.search(r"frame 0 machine time s=([0-9.]+)", meta).group(1))
    else:
        with open(path, newline="") as f:
            last = None
            for last in csv.reader(f):
                pass
        return {"last_row_s": float(last[0]), "end_s": end_s}
    return {"frames": frames, "frame0_s": first, "end_s": end_s,
            "off_by_frames": round(first * 1000 + frames - end_s * 1000, 3)}


def main():
    exe = os.path.abspath(sys.argv[1])
    hours = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    workdir = sys.argv[3] if len(sys.argv) > 3 else "/tmp/recording-long-run"
    results = {}
    threads = [threading.Thread(target=run, args=(exe, hours, workdir, fmt, results))
               for fmt in FORMATS]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out = {}
    for fmt in FORMATS:
        r = results[fmt]
        entry = {"cpu_s_hour1": round(r["hour1"], 2),
                 "cpu_s_hour%d" % hours: round(r["last_hour"], 2)}
        if fmt != "none":
            base = results["none"]
            entry["recording_s_hour1"] = round(r["hour1"] - base["hour1"], 2)
            entry["recording_s_hour%d" % hours] = round(r["last_hour"] - base["last_hour"], 2)
            entry["bytes"] = os.path.getsize(os.path.join(r["dir"], "r." + fmt))
            entry["time_axis"] = time_axis(fmt, r["dir"], r["end_s"])
            entry["stats"] = [l for l in r["stderr"].splitlines() if l.startswith("record:")]
        out[fmt] = entry
    print(json.dumps(out, indent=2))


if __name__ == "__main__":
    main()
