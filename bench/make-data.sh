#!/usr/bin/env bash
# Builds the program in build-bench (Release) and the benchmark inputs in
# bench/data, each made once and kept for later runs:
#   plainMIB.col       about MIB MiB of realistic link data, stored
#   layeredMIB.payload the same directory with no layer (the decoded payload)
#   layeredMIB.lzh     the payload as an LHA archive made by jlha (-lh5-)
#   compressedMIB.col  the archive's -lh5- stream as a compressed collection
#   layeredMIB.enc     that stream encrypted with the default key (pycryptodome)
#   layeredMIB.col     the encrypted stream as a compressed, encrypted collection
#   lean5m.col         5,000,000 entries of 13 bytes, every field empty, stored
#   bench/make-data.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make hyperfine jlha-utils libarchive-tools openssl python3-pycryptodome
mib=${1:-64}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target linkdb2txt make_linkdb >/dev/null

data=bench/data
mkdir -p "$data"
[ -f "$data/plain$mib.col" ] || build-bench/tools/make_linkdb bench "$mib" "$data/plain$mib.col" --collection
[ -f "$data/lean5m.col" ] || build-bench/tools/make_linkdb lean 5000000 "$data/lean5m.col" --collection
if [ ! -f "$data/layered$mib.col" ] || [ ! -f "$data/compressed$mib.col" ]; then
    build-bench/tools/make_linkdb bench "$mib" "$data/layered$mib.payload"
    rm -f "$data/layered$mib.lzh"
    (cd "$data" && cp "layered$mib.payload" payload && jlha ao52q "layered$mib.lzh" payload >/dev/null && rm payload)
    /usr/bin/python3 - "$data" "$mib" <<'PY'
import sys
sys.path.insert(0, "tools")
import lzh_payload, wrap_collection
data, mib = sys.argv[1], sys.argv[2]
stream = lzh_payload.payload(open(f"{data}/layered{mib}.lzh", "rb").read())
enc = wrap_collection.encrypt(stream, b"quail")
open(f"{data}/compressed{mib}.col", "wb").write(b"\x26\x00" + stream)
open(f"{data}/layered{mib}.enc", "wb").write(enc)
open(f"{data}/layered{mib}.col", "wb").write(b"\x26\x2a" + enc)
PY
fi
