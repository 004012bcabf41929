#!/usr/bin/python3
"""Writes the committed seed corpora of the fuzz targets from the fixtures.

    fuzz/make_seeds.py [OUTDIR]        (default: fuzz/seeds)

Each target gets OUTDIR/<target>/, emptied first.  The corpora are
committed: fuzz/run.sh starts every target from them, and the replay test
(tests/fuzz) runs each seed through its target in the ordinary test suite,
which needs neither Python nor a host-run tool (the suite also runs cross
built under Wine).  Run this again after the fixtures change.
"""
import glob
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
TARGETS = ("lzh", "blowfish", "directory", "database", "conversion")
# fuzz/run.sh passes -max_len=65536: a longer seed would be cut anyway.
MAX_SEED = 65536
# fuzz_targets.h, kMaxDeclaredSize: the targets skip larger declared sizes.
MAX_DECLARED = 4 << 20


def read(path):
    with open(path, "rb") as f:
        return f.read()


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


def seeds():
    """Yields (target, file name, bytes)."""
    for path in sorted(glob.glob(os.path.join(FIXTURES, "lzh", "*.lh5"))):
        data = read(path)
        if 4 <= len(data) <= MAX_SEED and struct.unpack_from("<i", data)[0] <= MAX_DECLARED:
            yield "lzh", os.path.basename(path), data
    for path in sorted(glob.glob(os.path.join(FIXTURES, "blowfish", "*.enc"))):
        key_path = path[:-4] + ".key"
        if os.path.exists(key_path):
            key = read(key_path)[:255]
            yield "blowfish", os.path.basename(path), bytes([len(key)]) + key + read(path)
    # examples/links.col is example-both.col again, so the fixtures suffice.
    for path in sorted(glob.glob(os.path.join(FIXTURES, "collections", "*.col"))):
        yield "conversion", os.path.basename(path), read(path)
    # The stored example without its two marks is a plain payload.
    payload = read(os.path.join(FIXTURES, "collections", "example-plain.col"))[2:]
    yield "directory", "example.payload", payload
    for name, data in streams(payload):
        if name.lower() == b"data":
            # Byte 0 odd: the current entry layout (see FuzzDatabase).
            yield "database", "example-data", b"\x01" + data
    # Tiny seeds for the edges every target should explore.
    for target in TARGETS:
        yield target, "empty", b""
        yield target, "one", b"\x00"


def main(argv):
    outdir = argv[1] if len(argv) > 1 else os.path.join(ROOT, "fuzz", "seeds")
    for target in TARGETS:
        folder = os.path.join(outdir, target)
        os.makedirs(folder, exist_ok=True)
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
    for target, name, data in seeds():
        with open(os.path.join(outdir, target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv)
