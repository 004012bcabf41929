#!/usr/bin/env bash
# Whole conversions of a collection holding about 64 MiB of decoded link
# data, stored compressed, and compressed and then encrypted as such files
# usually are, each timed beside what standard tools take to
# undo the same layers, in the same hyperfine run and, like the converter,
# writing their result into a file:
#   bsdtar -xOf  decoding the same -lh5- stream (as an LHA archive)
#   openssl enc -d -bf-ecb -nopad  decrypting the same encrypted payload
# Prints the ratios: compressed conversion / bsdtar, and compressed and
# encrypted conversion / (openssl + bsdtar).
#   bench/layered-conversion.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
bench/make-data.sh "$mib"
data=bench/data
payload=$data/layered$mib.payload
archive=$data/layered$mib.lzh
collection=$data/layered$mib.col
compressed=$data/compressed$mib.col
encrypted=$data/layered$mib.enc
ls -l "$payload" "$archive" "$compressed" "$collection"
export LC_ALL=C
# Every command must produce what it claims before its time means anything.
bsdtar -xOf "$archive" | cmp - "$payload"
build-bench/linkdb2txt "$compressed" "$data/compressed.txt"
build-bench/linkdb2txt "$collection" "$data/layered.txt"
cmp "$data/compressed.txt" "$data/layered.txt"

key_hex=$(printf quail | od -An -tx1 | tr -d ' \n')
hyperfine --warmup 2 --runs 20 --export-json "$data/layered.json" \
    -n bsdtar "bsdtar -xOf $archive > $data/bsdtar.out" \
    -n openssl "openssl enc -d -bf-ecb -nopad -provider legacy -provider default -K $key_hex -in $encrypted -out $data/openssl.out" \
    -n compressed "build-bench/linkdb2txt $compressed $data/compressed.txt" \
    -n layered "build-bench/linkdb2txt $collection $data/layered.txt"
/usr/bin/python3 - "$data/layered.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("compressed, medians: linkdb2txt %.3f s / bsdtar %.3f s = %.2f (target 0.6 at most)" %
      (r["compressed"], r["bsdtar"], r["compressed"] / r["bsdtar"]))
tools = r["bsdtar"] + r["openssl"]
print("compressed and encrypted, medians: linkdb2txt %.3f s / (openssl %.3f s + bsdtar %.3f s) = %.2f"
      " (target 0.35 at most)" % (r["layered"], r["openssl"], r["bsdtar"], r["layered"] / tools))
PY
