#!/usr/bin/env python3
"""Reads a recording with Python's own csv and wave modules and prints it as JSON.

read_recording.py csv FILE  -> {"header": [...], "rows": [[time_s, input, code, volts], ...],
                                "bad_rows": N}  (volts kept as the text written)
read_recording.py wav FILE  -> {"channels", "sampwidth", "framerate", "nframes",
                                "frames": [[code x channels], ...]}
read_recording.py riff FILE -> {"bext": {"description", "originator", "originator_reference",
                                "origination_date", "origination_time", "time_reference",
                                "coding_history"}, "info": {"ICMT": ..., ...}} (the RIFF chunks
                                as the broadcast WAV and RIFF INFO layouts define them)
read_recording.py session FILE -> {"members": [...], "bad_member": null or its name,
                                "metadata": {section: {key: value}}} (zipfile, configparser)
read_recording.py dict FILE -> {"fieldnames": [...], "rows": N} (csv.DictReader)
read_recording.py dictrows FILE -> {"fieldnames": [...], "rows": [{column: text}, ...]}
read_recording.py samples FILE -> [[channel 1's float32 samples], ...] (the session's
                                analog-1-N-M members in order, by zipfile)
read_recording.py table FILE [DELIMITER] -> {"rows": [[number, ...], ...]}: the rows of any CSV
                                whose fields are all numbers (a decimal comma read as a point)
"""
import configparser
import csv
import json
import struct
import sys
import wave
import zipfile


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


def text(field):
    return field.split(b"\0", 1)[0].decode("ascii", "replace")


def read_riff(path):
    with open(path, "rb") as f:
        data = f.read()
    out = {"bext": None, "info": {}}
    at = 12
    while at + 8 <= len(data):
        name, size = struct.unpack("<4sI", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if name == b"bext":
            low, high = struct.unpack("<II", body[338:346])
            out["bext"] = {"description": text(body[0:256]), "originator": text(body[256:288]),
                           "originator_reference": text(body[288:320]),
                           "origination_date": text(body[320:330]),
                           "origination_time": text(body[330:338]),
                           "time_reference": low + (high << 32),
                           "coding_history": text(body[602:])}
        elif name == b"LIST" and body[:4] == b"INFO":
            i = 4
            while i + 8 <= len(body):
                key, length = struct.unpack("<4sI", body[i:i + 8])
                out["info"][key.decode()] = text(body[i + 8:i + 8 + length])
                i += 8 + length + (length & 1)
        at += 8 + size + (size & 1)
    return out


def read_session(path):
    with zipfile.ZipFile(path) as z:
        parser = configparser.ConfigParser(interpolation=None)
        parser.read_string(z.read("metadata").decode())
        return {"members": z.namelist(), "bad_member": z.testzip(),
                "metadata": {s: dict(parser[s]) for s in parser.sections()}}


def read_dict_rows(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        return {"fieldnames": reader.fieldnames, "rows": list(reader)}


def read_samples(path):
    with zipfile.ZipFile(path) as z:
        members = [n.split("-") for n in z.namelist() if n.startswith("analog-1-")]
        channels = sorted({int(m[2]) for m in members})
        out = []
        for n in channels:
            data = b"".join(z.read("analog-1-%d-%d" % (n, g))
                            for g in sorted(int(m[3]) for m in members if int(m[2]) == n))
            out.append([round(v, 6) for v in struct.unpack("<%df" % (len(data) // 4), data)])
        return out


def read_dict(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        return {"fieldnames": reader.fieldnames, "rows": sum(1 for _ in reader)}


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
        readers = {"csv": read_csv, "wav": read_wav, "riff": read_riff, "session": read_session,
                   "dict": read_dict, "dictrows": read_dict_rows, "samples": read_samples}
        print(json.dumps(readers[kind](path)))
