#!/usr/bin/env python3
"""Reads a recording with Python's own csv and wave modules and prints it as JSON.

read_recording.py csv FILE  -> {"header": [...], "rows": [[time_s, input, code, volts], ...],
                                "bad_rows": N}  (volts kept as the text written)
read_recording.py wav FILE  -> {"channels", "sampwidth", "framerate", "nframes",
                                "frames": [[code x channels], ...]}
read_recording.py table FILE [DELIMITER] -> {"rows": [[number, ...], ...]}: the rows of any CSV
                                whose fields are all numbers (a decimal comma read as a point)
"""
import csv
import json
import sys
import wave


def read_csv(path):
    rows, bad = [], 0
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader, [])
        for row in reader:
            try:
                if len(row) != 4:
                    raise ValueError(row)
                float(row[3])
                rows.append([float(row[0]), int(row[1]), int(row[2]), row[3]])
            except ValueError:
                bad += 1
    return {"header": header, "rows": rows, "bad_rows": bad}


def read_wav(path):
    with wave.open(path, "rb") as w:
        channels, width = w.getnchannels(), w.getsampwidth()
        data = w.readframes(w.getnframes())
        step = channels * width
        frames = [list(data[i:i + step]) for i in range(0, len(data) - step + 1, step)]
        return {"channels": channels, "sampwidth": width, "framerate": w.getframerate(),
                "nframes": w.getnframes(), "frames": frames}


def read_table(path, delimiter):
    rows = []
    with open(path, newline="") as f:
        for row in csv.reader(f, delimiter=delimiter):
            try:
                rows.append([float(field.replace(",", ".")) for field in row])
            except ValueError:
                pass
    return {"rows": rows}


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "table":
        print(json.dumps(read_table(path, sys.argv[3] if len(sys.argv) > 3 else ",")))
    else:
        print(json.dumps(read_csv(path) if kind == "csv" else read_wav(path)))
