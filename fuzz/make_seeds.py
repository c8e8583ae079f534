#!/usr/bin/env python3
"""Seed inputs for the fuzz targets of binary files: a small valid map of two
squares and its table, a status catalogue of one chain, made here so that no binary file lies
in the tree. Usage: make_seeds.py TARGET CORPUS_FOLDER"""
import os
import struct
import sys

MARKER = b"\n----8<----\n"


def shapes():
    records, index, offset = b"", b"", 50  # offsets and lengths in 16-bit words
    for n, (x, y) in enumerate([(0.0, 0.0), (10.0, 0.0)], start=1):
        ring = [(x, y), (x, y + 10), (x + 10, y + 10), (x + 10, y), (x, y)]
        content = struct.pack("<i4d2i", 5, x, y, x + 10, y + 10, 1, len(ring)) + struct.pack("<i", 0)
        content += b"".join(struct.pack("<2d", *p) for p in ring)
        records += struct.pack(">2i", n, len(content) // 2) + content
        index += struct.pack(">2i", offset, len(content) // 2)
        offset += 4 + len(content) // 2

    def header(length_bytes):
        return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2) +
                struct.pack("<2i", 1000, 5) + struct.pack("<8d", 0, 0, 20, 10, 0, 0, 0, 0))

    shp = header(100 + len(records)) + records
    shx = header(100 + len(index)) + index
    return shp, shx


def table():
    fields = [(b"ID", b"N", 10, 0), (b"GEBIET", b"C", 8, 0), (b"FLAECHE", b"N", 12, 4), (b"AKTIV", b"L", 1, 0)]
    rows = [(b"1", b"REG", b"2,5", b"T"), (b"2", b"REG", b"", b"F")]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = struct.pack("<B3BIHH20x", 3, 126, 1, 1, len(rows), header_length, record_length)
    for name, kind, width, decimals in fields:
        out += name.ljust(11, b"\0") + kind + b"\0" * 4 + struct.pack("BB", width, decimals) + b"\0" * 14
    out += b"\r"
    for row in rows:
        out += b" " + b"".join(v.rjust(f[2]) if f[1] == b"N" else v.ljust(f[2]) for v, f in zip(row, fields))
    return out + b"\x1a"


def catalogue():
    """A header record and a chain of two states (records of 1256 bytes: the
    previous and next record, then the state, left blank here)."""
    def record(prev, nxt):
        return struct.pack("<2i", prev, nxt) + b"\0" * 1248
    return record(-1, -1) + record(-1, 2) + record(1, -1)


def main():
    target, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if target == "fuzz_shapefile":
        shp, shx = shapes()
        data = shp + MARKER + shx
    elif target == "fuzz_status_catalogue":
        data = catalogue()
    else:
        data = table()
    with open(os.path.join(folder, "seed_" + target), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
