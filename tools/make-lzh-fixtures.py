#!/usr/bin/python3
"""Makes the -lh5- decoder's fixtures with an independent encoder.

For each fixture the input is generated deterministically, compressed with
`jlha ao52q` (Debian package jlha-utils: a level-2-header -lh5- archive),
and the raw bit stream is cut out of the archive (both by lzh_payload.py).  Written to
tests/fixtures/lzh/:

    NAME.bin   the original bytes
    NAME.lh5   the payload: 4-byte little-endian size, then the bit stream

With --decoder PATH (the lzh_decode_file benchmark tool) it also makes a
multi-megabyte input that is not kept, extracts it with the Debian `lhasa`
extractor and with this project's decoder, and requires both to match the
original: a cross-check on far more blocks than the committed files hold.

    tools/make-lzh-fixtures.py [--decoder build-bench/bench/lzh_decode_file]
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linkdb_text  # noqa: E402
import lzh_payload  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT_DIR = os.path.join(ROOT, "tests", "fixtures", "lzh")


def noise(rng, size):
    return bytes(rng.next() & 0xFF for _ in range(size))


def binary_records(rng, count):
    """Fixed-size little-endian records: counters, flags, small floats and a
    few random bytes, so every byte value turns up and matches are short."""
    out = bytearray()
    for i in range(count):
        out += i.to_bytes(4, "little")
        out += (rng.below(1 << 16)).to_bytes(2, "little")
        out += bytes([rng.below(4), 0, 0xFF if rng.below(2) else 0x00])
        out += (1000 + rng.below(50)).to_bytes(8, "little")
        out += noise(rng, 1 + rng.below(6))
    return bytes(out)


def long_repeats(rng):
    """Matches of the longest kind that run across 8 KiB output chunks:
    a long single-byte run, a 1000-byte unit repeated, and a copy of a
    random 5000-byte block 5000 bytes later (reach near the window end)."""
    unit = noise(rng, 1000)
    block = noise(rng, 5000)
    return (b"A" * 20000 + unit * 30 + block + block + b"tail " * 100 + b"\x00" * 9000)


def fixtures():
    rng = linkdb_text.Rng(11)
    text = linkdb_text.generate(6000, seed=2)
    yield "short", linkdb_text.generate(700, seed=3)
    yield "text", text
    yield "binary", binary_records(rng, 1200)
    yield "repeats", long_repeats(rng)
    # Literal-heavy noise between text sections makes the encoder start
    # several blocks; the text keeps the payload small.
    pieces = []
    for i in range(6):
        pieces.append(linkdb_text.generate(24000, seed=20 + i))
        pieces.append(noise(rng, 6000))
    yield "multiblock", b"".join(pieces)


def cross_check(decoder, workdir):
    data = linkdb_text.generate(4 << 20, seed=99)
    data += noise(linkdb_text.Rng(5), 1 << 18) + data[: 1 << 20]
    archive = lzh_payload.archive_of(data)
    archive_path = os.path.join(workdir, "large.lzh")
    with open(archive_path, "wb") as f:
        f.write(archive)
    lhasa = subprocess.run(["lhasa", "pq", archive_path],
                           check=True, stdout=subprocess.PIPE).stdout
    if lhasa != data:
        sys.exit("lhasa does not restore the large input")
    payload_path = os.path.join(workdir, "large.lh5")
    decoded_path = os.path.join(workdir, "large.out")
    with open(payload_path, "wb") as f:
        f.write(lzh_payload.payload(archive))
    subprocess.run([decoder, payload_path, decoded_path], check=True)
    with open(decoded_path, "rb") as f:
        ours = f.read()
    if ours != lhasa:
        first = next((i for i, (a, b) in enumerate(zip(ours, lhasa)) if a != b),
                     min(len(ours), len(lhasa)))
        sys.exit("decoder differs from lhasa at byte %d (sizes %d, %d)"
                 % (first, len(ours), len(lhasa)))
    print("large: %d bytes, %d compressed: decoder matches lhasa"
          % (len(data), len(archive)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--decoder", help="lzh_decode_file, for the large cross-check")
    args = parser.parse_args()

    os.makedirs(OUT_DIR, exist_ok=True)
    with tempfile.TemporaryDirectory() as workdir:
        for name, data in fixtures():
            payload = lzh_payload.compress(data)
            with open(os.path.join(OUT_DIR, name + ".bin"), "wb") as f:
                f.write(data)
            with open(os.path.join(OUT_DIR, name + ".lh5"), "wb") as f:
                f.write(payload)
            print("%-10s %7d bytes -> %6d" % (name, len(data), len(payload)))
        if args.decoder:
            cross_check(os.path.abspath(args.decoder), workdir)


if __name__ == "__main__":
    main()
