#!/usr/bin/env python3
"""Writes the replay tests' files into the current directory, with the formats' own tools.

pattern.raw, pattern.wav (16-bit), pattern.sr (a session in chunks, listed out of order): the
same 200000 codes, code n = (n * 2654435761 >> 13) & 255, at 100 kHz; longnames.sr, pattern.sr
with members of overlong names besides. The sessions that are no
sessions: absurd.sr (its metadata claims a million analog channels), nometa.sr, odd.sr (a member
of no whole number of floats), damaged_first.sr and damaged_late.sr (a member whose deflate data
is broken, the first or one later on).
"""
import struct
import wave
import zipfile
import zlib

COUNT = 200000
RATE = 100000
CHUNK = 30000


def code(n):
    return (n * 2654435761 >> 13) & 255


codes = bytes(code(n) for n in range(COUNT))
with open("pattern.raw", "wb") as raw:
    raw.write(codes)

with wave.open("pattern.wav", "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(struct.pack("<h", (c - 128) * 256) for c in codes))


def metadata(total="1", extra=""):
    return ("[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=100 kHz\n"
            "total analog=%s\nanalog1=AD0\n%s" % (total, extra))


def volts(chunk):
    return b"".join(struct.pack("<f", c * 5.0 / 255) for c in chunk)


def session(name, meta, members):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("version", "2")
        z.writestr("metadata", meta)
        for member, data in members:
            z.writestr(member, data)


chunks = [("analog-1-1-%d" % (i // CHUNK + 1), volts(codes[i:i + CHUNK]))
          for i in range(0, COUNT, CHUNK)]
session("pattern.sr", metadata(), list(reversed(chunks)))
# Members of names longer than a channel's ever are, one of them beginning as the channel's do.
session("longnames.sr", metadata(), chunks + [("analog-1-1-" + "9" * 100, b"\0" * 8),
                                               ("x" * 300, b"")])
session("absurd.sr", metadata("1000000"), chunks[:1])
with zipfile.ZipFile("nometa.sr", "w") as z:
    z.writestr("version", "2")
session("odd.sr", metadata(), [("analog-1-1-1", b"\0\0\0\0\0\0")])


def broken(name, which):
    """A session whose member `which` has its deflate data overwritten past its start."""
    session(name, metadata(), chunks)
    with open(name, "r+b") as f:
        data = bytearray(f.read())
        member = chunks[which][0].encode()
        at = data.index(member, data.index(b"PK\x03\x04"))  # the local header's name
        start = at + len(member) + 200
        data[start:start + 64] = b"\xff" * 64
        f.seek(0)
        f.write(data)


broken("damaged_first.sr", 0)
broken("damaged_late.sr", 3)
