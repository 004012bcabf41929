#!/usr/bin/env python3
"""Assembles the seed corpora of the fuzz targets from committed fixtures.

    fuzz/make_seeds.py OUTDIR [PAYLOAD...]

PAYLOAD files are plain collection payloads (signature onwards), such as
`make_linkdb example OUT` writes; they seed the directory, database and
conversion targets.  Each target gets OUTDIR/<target>/.
"""
import glob
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def streams(payload):
    """Yields (name, data) of a plain payload's directory."""
    count = struct.unpack_from("<i", payload, 8)[0]
    pos = 12
    for _ in range(max(count, 0)):
        (length,) = struct.unpack_from("<H", payload, pos)
        name = payload[pos + 2:pos + 2 + length]
        pos += 2 + length
        (size,) = struct.unpack_from("<i", payload, pos)
        yield name, payload[pos + 4:pos + 4 + size]
        pos += 4 + size


def write(outdir, target, name, data):
    os.makedirs(os.path.join(outdir, target), exist_ok=True)
    with open(os.path.join(outdir, target, name), "wb") as f:
        f.write(data)


def main():
    outdir, payloads = sys.argv[1], sys.argv[2:]
    fixtures = os.path.join(ROOT, "tests", "fixtures")
    for path in glob.glob(os.path.join(fixtures, "lzh", "*.lh5")):
        data = open(path, "rb").read()
        if len(data) >= 4 and struct.unpack_from("<i", data)[0] <= 4 << 20:
            write(outdir, "lzh", os.path.basename(path), data)
    for path in glob.glob(os.path.join(fixtures, "blowfish", "*.enc")):
        key_path = path[:-4] + ".key"
        if os.path.exists(key_path):
            key = open(key_path, "rb").read()[:255]
            write(outdir, "blowfish", os.path.basename(path), bytes([len(key)]) + key + open(path, "rb").read())
    collections = glob.glob(os.path.join(ROOT, "examples", "*.col"))
    collections += glob.glob(os.path.join(fixtures, "**", "*.col"), recursive=True)
    for path in collections:
        write(outdir, "conversion", os.path.basename(path), open(path, "rb").read())
    for i, path in enumerate(payloads):
        payload = open(path, "rb").read()
        write(outdir, "directory", "payload%d" % i, payload)
        write(outdir, "conversion", "plain%d" % i, b"\0\0" + payload)
        for name, data in streams(payload):
            if name.lower() == b"data":
                write(outdir, "database", "current%d" % i, b"\x01" + data)
    # Tiny seeds for the edges every target should explore.
    for target in ("lzh", "blowfish", "directory", "database", "conversion"):
        write(outdir, target, "empty", b"")
        write(outdir, target, "one", b"\x00")


if __name__ == "__main__":
    main()
