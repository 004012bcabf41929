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
