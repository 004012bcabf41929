#!/usr/bin/python3
"""Wraps a plain collection payload into a collection file, compressing it
with an independent LHA archiver and encrypting it with pycryptodome, as
collection files are stored.

    wrap_collection.py PAYLOAD OUT [--compress] [--encrypt KEY]

PAYLOAD is the signature and directory (make_linkdb writes one).  With
--compress the payload becomes the decoded size plus the raw -lh5- stream
of `jlha ao52q` (Debian jlha-utils, through lzh_payload.py), and byte 0 of OUT is 38; with
--encrypt it is then Blowfish-encrypted with KEY (pycryptodome, Debian
python3-pycryptodome) and byte 1 is 42.  Run with /usr/bin/python3.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import blowfish_payload  # noqa: E402
import lzh_payload  # noqa: E402


def encrypt(payload, key):
    return blowfish_payload.payload(key, payload, blowfish_payload.standard_pad(len(payload)))


def main(argv):
    args = argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    source, out, options = args[0], args[1], args[2:]
    with open(source, "rb") as f:
        payload = f.read()
    marks = [0, 0]
    if "--compress" in options:
        payload = lzh_payload.compress(payload)
        marks[0] = 38
    if "--encrypt" in options:
        key = os.fsencode(options[options.index("--encrypt") + 1])
        payload = encrypt(payload, key)
        marks[1] = 42
    with open(out, "wb") as f:
        f.write(bytes(marks) + payload)


if __name__ == "__main__":
    main(sys.argv)
