#!/usr/bin/env python3
"""Writes the files several inputs share into the current directory, with the formats' own tools.

eight.wav (16-bit, 8 channels) and eight.sr (a session of one device's eight analog channels
P0..P7, each in chunks): the same 1500 frames at 1 kHz, channel c of frame n the code
(n * 2654435761 * (c + 1) >> 11) & 255, so that each channel is its own and a swap shows.
eight.csv: the same codes as columns P0..P7 of a CSV with a time column, 1000 rows a second.
"""
import csv
import struct
import wave
import zipfile

FRAMES = 1500
RATE = 1000
CHANNELS = 8
CHUNK = 400


def code(n, c):
    return (n * 2654435761 * (c + 1) >> 11) & 255


with wave.open("eight.wav", "wb") as out:
    out.setnchannels(CHANNELS)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", (code(n, c) - 128) * 256)
                             for n in range(FRAMES) for c in range(CHANNELS)))

meta = ("[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=1 kHz\n"
        "total analog=%d\n" % CHANNELS +
        "".join("analog%d=P%d\n" % (c + 1, c) for c in range(CHANNELS)))
with zipfile.ZipFile("eight.sr", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("version", "2")
    z.writestr("metadata", meta)
    for start in range(0, FRAMES, CHUNK):
        for c in range(CHANNELS):
            frames = range(start, min(start + CHUNK, FRAMES))
            z.writestr("analog-1-%d-%d" % (c + 1, start // CHUNK + 1),
                       b"".join(struct.pack("<f", code(n, c) * 5.0 / 255) for n in frames))

with open("eight.csv", "w", newline="") as out:
    rows = csv.writer(out)
    rows.writerow(["time_s"] + ["P%d_code" % c for c in range(CHANNELS)])
    for n in range(FRAMES):
        rows.writerow(["%.3f" % (n / RATE)] + [code(n, c) for c in range(CHANNELS)])
