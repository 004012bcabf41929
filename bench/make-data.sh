#!/usr/bin/env bash
# Builds the program in build-bench (bench/build.sh) and the benchmark
# inputs in bench/data, each made once and kept for later runs:
#   plainMIB.col       about MIB MiB of realistic link data, stored
#   layeredMIB.payload the same directory with no layer (the decoded payload)
#   layeredMIB.lzh     the payload as an LHA archive made by jlha (-lh5-)
#   layeredMIB.lh5     its -lh5- stream as a compressed payload (lzh_payload.py)
#   compressedMIB.col  the archive's -lh5- stream as a compressed collection
#   layeredMIB.enc     that stream encrypted with the default key (pycryptodome)
#   layeredMIB.col     the encrypted stream as a compressed, encrypted collection
#   lean5m.col         5,000,000 entries of 13 bytes, every field empty, stored
#   streams10m.col     a directory of 10,000,000 streams with no name and no
#                      data (60 MB), stored
#   streams10m.payload the same directory with no layer
#   streams10m-compressed.col  that directory compressed by jlha (about 1 KB)
#   named1m.col        1,000,000 empty streams with distinct names, then the
#                      example's Version and Data, stored
#   blob10m.col        one stream whose data makes the file as long as
#                      streams10m.col: the same bytes with no records to walk
#   big1300.col        a stream of 1.3 GB (zero bytes, written sparse) before
#                      the example's Version and Data, stored: a file that is
#                      passed over, not read
#   big1300-compressed.col  the same directory compressed by jlha
#   bench/make-data.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need hyperfine jlha-utils libarchive-tools openssl python3-pycryptodome
mib=${1:-64}
bench/build.sh linkdb2txt make_linkdb

data=bench/data
mkdir -p "$data"
[ -f "$data/plain$mib.col" ] || build-bench/tools/make_linkdb bench "$mib" "$data/plain$mib.col" --collection
[ -f "$data/lean5m.col" ] || build-bench/tools/make_linkdb lean 5000000 "$data/lean5m.col" --collection
[ -f "$data/named1m.col" ] ||
    build-bench/tools/make_linkdb named-streams 1000000 "$data/named1m.col" --collection
if [ ! -f "$data/streams10m.col" ] || [ ! -f "$data/streams10m-compressed.col" ]; then
    build-bench/tools/make_linkdb empty-streams 10000000 "$data/streams10m.payload"
    build-bench/tools/make_linkdb empty-streams 10000000 "$data/streams10m.col" --collection
    /usr/bin/python3 tools/lzh_payload.py "$data/streams10m.payload" "$data/streams10m.lh5"
    { printf '\046\000'; cat "$data/streams10m.lh5"; } > "$data/streams10m-compressed.col"
fi
if [ ! -f "$data/blob10m.col" ]; then
    /usr/bin/python3 - "$data/streams10m.col" "$data/blob10m.col" <<'PY'
import os, struct, sys
size = os.path.getsize(sys.argv[1])
# Marks, signature, count 1, name "Blob", data length, data.
head = b"\0\0" + bytes(range(1, 9)) + struct.pack("<iH4si", 1, 4, b"Blob", 0)
data = size - len(head)
with open(sys.argv[2], "wb") as f:
    f.write(head[:-4] + struct.pack("<i", data) + bytes(data))
PY
fi
if [ ! -f "$data/big1300.col" ] || [ ! -f "$data/big1300-compressed.col" ]; then
    build-bench/tools/make_linkdb example "$data/example.payload"
    /usr/bin/python3 - "$data/example.payload" "$data/big1300.payload" "$data/big1300.col" <<'PY'
import struct, sys
example = open(sys.argv[1], "rb").read()
# The example's signature and count, then its records after the large one,
# whose zero bytes are left as a hole in the file.
count = struct.unpack("<i", example[8:12])[0]
big = 1_300_000_000
for path, marks in ((sys.argv[2], b""), (sys.argv[3], b"\0\0")):
    with open(path + ".tmp", "wb") as f:
        f.write(marks + example[:8] + struct.pack("<iH11si", count + 1, 11, b"Attachments", big))
        f.seek(big, 1)
        f.write(example[12:])
PY
    mv "$data/big1300.payload.tmp" "$data/big1300.payload"
    /usr/bin/python3 tools/lzh_payload.py "$data/big1300.payload" "$data/big1300.lh5"
    { printf '\046\000'; cat "$data/big1300.lh5"; } > "$data/big1300-compressed.col"
    rm -f "$data/big1300.payload" "$data/big1300.lh5"
    mv "$data/big1300.col.tmp" "$data/big1300.col"
fi
if [ ! -f "$data/layered$mib.col" ] || [ ! -f "$data/compressed$mib.col" ]; then
    build-bench/tools/make_linkdb bench "$mib" "$data/layered$mib.payload"
    /usr/bin/python3 tools/lzh_payload.py "$data/layered$mib.payload" "$data/layered$mib.lh5" \
        "$data/layered$mib.lzh"
    /usr/bin/python3 - "$data" "$mib" <<'PY'
import sys
sys.path.insert(0, "tools")
import wrap_collection
data, mib = sys.argv[1], sys.argv[2]
stream = open(f"{data}/layered{mib}.lh5", "rb").read()
enc = wrap_collection.encrypt(stream, b"quail")
open(f"{data}/compressed{mib}.col", "wb").write(b"\x26\x00" + stream)
open(f"{data}/layered{mib}.enc", "wb").write(enc)
open(f"{data}/layered{mib}.col", "wb").write(b"\x26\x2a" + enc)
PY
fi
