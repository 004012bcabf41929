#!/usr/bin/python3
"""Compresses bytes into a collection payload with an independent LHA archiver.

A compressed collection payload is the decoded size as a 4-byte
little-endian count followed by a raw -lh5- bit stream.  LHA archives hold
the same bit stream behind a per-file header: this archives the input with
`jlha ao52q` (Debian jlha-utils; a level-2-header -lh5- archive), takes the
archive's first member and rewraps it.  Every fixture and benchmark script
that compresses goes through here.

Level-2 header layout (all little-endian):
    0   2  total header size, extended headers included
    2   5  method, "-lh5-"
    7   4  compressed size
   11   4  original size
   15   4  modification time
   19   1  attributes
   20   1  header level (2)
   ...     CRC, OS id and extended headers up to the total size
The compressed data follows the header directly.

    lzh_payload.py INPUT PAYLOAD [ARCHIVE]

writes the payload of INPUT's bytes, and keeps the archive as ARCHIVE when
given (for extractors such as bsdtar and lhasa to compare with).
"""

import os
import struct
import subprocess
import sys
import tempfile


def archive_of(data, name="payload"):
    """The archive bytes `jlha ao52q` makes of data stored as name."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        subprocess.run(["jlha", "ao52q", "out.lzh", name], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "out.lzh"), "rb") as f:
            return f.read()


def raw_stream(archive):
    """(original size, raw -lh5- bytes) of the archive's first member."""
    if len(archive) < 24:
        raise ValueError("archive too short")
    header_size, method, packed, original = struct.unpack_from("<H5sII", archive, 0)
    level = archive[20]
    if level != 2:
        raise ValueError("header level %d, expected 2" % level)
    if method != b"-lh5-":
        raise ValueError("method %r, expected -lh5- (input too small to compress?)" % method)
    data = archive[header_size:header_size + packed]
    if len(data) != packed:
        raise ValueError("archive truncated")
    return original, data


def payload(archive):
    """The collection payload of the archive's first member."""
    original, data = raw_stream(archive)
    return struct.pack("<i", original) + data


def compress(data):
    """The collection payload of data, compressed by jlha."""
    return payload(archive_of(data))


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        archive = archive_of(f.read(), os.path.basename(argv[1]))
    with open(argv[2], "wb") as f:
        f.write(payload(archive))
    if len(argv) == 4:
        with open(argv[3], "wb") as f:
            f.write(archive)


if __name__ == "__main__":
    main(sys.argv)
