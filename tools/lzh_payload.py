#!/usr/bin/python3
"""Turns an LHA archive made by an ordinary LHA archiver into a payload.

A compressed collection payload is the decoded size as a 4-byte
little-endian count followed by a raw -lh5- bit stream.  LHA archives hold
the same bit stream behind a per-file header; this takes the first member
of a level-2-header archive (what `jlha ao52q` writes) and rewraps it.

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

    lzh_payload.py ARCHIVE.lzh PAYLOAD     writes the payload file
"""

import struct
import sys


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
    original, data = raw_stream(archive)
    return struct.pack("<i", original) + data


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        archive = f.read()
    with open(argv[2], "wb") as f:
        f.write(payload(archive))


if __name__ == "__main__":
    main(sys.argv)
