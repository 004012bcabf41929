#!/usr/bin/env bash
# Whole conversion of a collection holding about 64 MiB of decoded link
# data, compressed and then encrypted as the application stores it, timed
# beside the two codec steps done by standard tools on the same data:
#   bsdtar -xOf  decoding the same -lh5- stream (as an LHA archive)
#   openssl enc -d -bf-ecb -nopad  decrypting the same encrypted payload
# and the conversion's peak memory against the decoded size.
#   bench/layered-conversion.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make hyperfine jlha-utils libarchive-tools openssl python3-pycryptodome
mib=${1:-64}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target linkdb2txt make_linkdb >/dev/null

data=bench/data
mkdir -p "$data"
payload=$data/layered$mib.payload
archive=$data/layered$mib.lzh
collection=$data/layered$mib.col
encrypted=$data/layered$mib.enc
if [ ! -f "$collection" ]; then
    build-bench/tools/make_linkdb bench "$mib" "$payload"
    rm -f "$archive"
    (cd "$data" && cp "layered$mib.payload" payload && jlha ao52q "layered$mib.lzh" payload >/dev/null && rm payload)
    /usr/bin/python3 - "$archive" "$collection" "$encrypted" <<'PY'
import sys
sys.path.insert(0, "tools")
import lzh_payload, wrap_collection
enc = wrap_collection.encrypt(lzh_payload.payload(open(sys.argv[1], "rb").read()), b"quail")
open(sys.argv[2], "wb").write(b"\x26\x2a" + enc)
open(sys.argv[3], "wb").write(enc)
PY
fi
decoded=$(stat -c %s "$payload")
ls -l "$payload" "$archive" "$collection"
export LC_ALL=C
key_hex=$(printf quail | od -An -tx1 | tr -d ' \n')
hyperfine --warmup 1 --runs 10 --export-json "$data/layered.json" \
    -n bsdtar "bsdtar -xOf $archive > /dev/null" \
    -n openssl "openssl enc -d -bf-ecb -nopad -provider legacy -provider default -K $key_hex -in $encrypted -out /dev/null" \
    -n linkdb2txt "build-bench/linkdb2txt $collection $data/layered.txt"
/usr/bin/python3 - "$data/layered.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
tools = r["bsdtar"] + r["openssl"]
print("codec steps by standard tools: %.3f s; whole conversion: %.3f s; ratio %.2f" %
      (tools, r["linkdb2txt"], r["linkdb2txt"] / tools))
PY
peak=$(/usr/bin/time -f %M build-bench/linkdb2txt "$collection" "$data/layered.txt" 2>&1 >/dev/null | tail -1)
echo "peak memory ${peak} KiB for ${decoded} decoded bytes: $(awk -v p="$peak" -v d="$decoded" 'BEGIN{printf "%.2f", p*1024/d}') times"
