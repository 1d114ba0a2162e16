#!/usr/bin/env python3
"""Writes one small game directory per family: GPL/GPL.dat, N2/N2.dat and N4/N4.dat.

Run from anywhere: python3 examples/make_examples.py. The archives hold text of the project's
own; the N4 archive has stored and compressed members and member names with directory parts.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Copy lengths: (code value, code length, base, extra bits); the code value's bit 0 is the first
# bit in the stream.
LENGTHS = [
    (0x03, 2, 3, 0), (0x05, 3, 2, 0), (0x01, 3, 4, 0), (0x06, 3, 5, 0),
    (0x0A, 4, 6, 0), (0x02, 4, 7, 0), (0x0C, 4, 8, 0), (0x14, 5, 9, 0),
    (0x04, 5, 10, 1), (0x18, 5, 12, 2), (0x08, 5, 16, 3), (0x30, 6, 24, 4),
    (0x10, 6, 40, 5), (0x20, 6, 72, 6), (0x40, 7, 136, 7), (0x00, 7, 264, 8),
]

# The high part of a distance, 0..63: (code value, code length).
DISTANCES = [
    (0x03, 2), (0x0D, 4), (0x05, 4), (0x19, 5), (0x09, 5), (0x11, 5), (0x01, 5), (0x3E, 6),
    (0x1E, 6), (0x2E, 6), (0x0E, 6), (0x36, 6), (0x16, 6), (0x26, 6), (0x06, 6), (0x3A, 6),
    (0x1A, 6), (0x2A, 6), (0x0A, 6), (0x32, 6), (0x12, 6), (0x22, 6), (0x42, 7), (0x02, 7),
    (0x7C, 7), (0x3C, 7), (0x5C, 7), (0x1C, 7), (0x6C, 7), (0x2C, 7), (0x4C, 7), (0x0C, 7),
    (0x74, 7), (0x34, 7), (0x54, 7), (0x14, 7), (0x64, 7), (0x24, 7), (0x44, 7), (0x04, 7),
    (0x78, 7), (0x38, 7), (0x58, 7), (0x18, 7), (0x68, 7), (0x28, 7), (0x48, 7), (0x08, 7),
    (0xF0, 8), (0x70, 8), (0xB0, 8), (0x30, 8), (0xD0, 8), (0x50, 8), (0x90, 8), (0x10, 8),
    (0xE0, 8), (0x60, 8), (0xA0, 8), (0x20, 8), (0xC0, 8), (0x40, 8), (0x80, 8), (0x00, 8),
]

DICTIONARY_CODE = 4  # a window of 1024 bytes


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, count):
        self.value |= value << self.count
        self.count += count

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def put_length(bits, length):
    for value, code_length, base, extra in reversed(LENGTHS):
        if base <= length < base + (1 << extra):
            bits.put(value, code_length)
            bits.put(length - base, extra)
            return
    raise ValueError(length)


def implode(data):
    """A greedy compressor: binary literals and copies of 3..518 bytes within the window."""
    bits = Bits()
    window = 64 << DICTIONARY_CODE
    pos = 0
    while pos < len(data):
        best_length, best_distance = 0, 0
        for distance in range(1, min(pos, window) + 1):
            length = 0
            while (pos + length < len(data) and length < 518 and
                   data[pos + length] == data[pos + length - distance]):
                length += 1
            if length > best_length:
                best_length, best_distance = length, distance
        if best_length >= 3:
            bits.put(1, 1)
            put_length(bits, best_length)
            high, low = divmod(best_distance - 1, 1 << DICTIONARY_CODE)
            bits.put(*DISTANCES[high])
            bits.put(low, DICTIONARY_CODE)
            pos += best_length
        else:
            bits.put(0, 1)
            bits.put(data[pos], 8)
            pos += 1
    bits.put(1, 1)
    put_length(bits, 519)
    return bytes([0, DICTIONARY_CODE]) + bits.bytes()


def icr2(members):
    """Count, then 27-byte records (type 5, size twice, 13-byte name, offset), then the data."""
    offset = 2 + 27 * len(members)
    table, data = b"", b""
    for name, body in members:
        table += struct.pack("<HII13sI", 5, len(body), len(body), name.encode(), offset + len(data))
        data += body
    return struct.pack("<h", len(members)) + table + data


def n4(members):
    """Negated count, directory size, reserved 0, variable records, then the data."""
    records = []
    for name, body, compressed in members:
        stored = implode(body) if compressed else body
        records.append((name.encode(), 2 if compressed else 0, len(body), stored))
    directory_size = sum(15 + len(name) + 1 for name, _, _, _ in records)
    offset = 10 + directory_size
    directory, data = b"", b""
    for name, method, size, stored in records:
        directory += struct.pack("<BBIIIB", 5, method, size, len(stored), offset + len(data), len(name))
        directory += name + b"\0"
        data += stored
    return struct.pack("<hII", -len(records), directory_size, 0) + directory + data


def model(tag, title):
    """A "3do" member: its tag, then a few lines of the project's own text."""
    lines = "".join("%s vertex %d: %d %d %d\n" % (title, i, i * 3, i * 5, i * 7) for i in range(12))
    return tag + lines.encode()


def write(game, data):
    os.makedirs(os.path.join(HERE, game), exist_ok=True)
    with open(os.path.join(HERE, game, game + ".dat"), "wb") as out:
        out.write(data)


README = b"Example archive made by examples/make_examples.py for trying Kelp.\n"

write("GPL", icr2([
    ("README.TXT", README),
    ("CAR.3DO", model(b"\x34\x4F\x44\x33", "car")),
    ("TRACK.TRK", b"oval track, 4 corners\n" * 3),
    ("EMPTY.BIN", b""),
]))

write("N2", icr2([
    ("README.TXT", README),
    ("CAR.3DO", model(b"\x33\x4F\x44\x33", "car")),
    ("LAP1.RPL", struct.pack("<IIII", 8, 0, 0, 0) + b"lap one\n"),
]))

write("N4", n4([
    ("readme.txt", README, False),
    ("cars\\red.3do", struct.pack("<II", 1, 2) + model(b"", "red car"), True),
    ("cars\\blue.3do", struct.pack("<II", 1, 2) + model(b"", "blue car"), True),
    ("tracks\\oval.trk", b"oval track, 4 corners\n" * 20, True),
    ("tracks\\notes.txt", b"stored, not compressed\n", False),
]))
