#!/usr/bin/env bash
# Whole conversion of a plain collection of about 64 MiB of link data, timed
# beside cp of the same file (the floor: reading and writing that many bytes).
#   bench/plain-conversion.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make hyperfine
mib=${1:-64}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target linkdb2txt make_linkdb >/dev/null
mkdir -p bench/data
data=bench/data/plain$mib.col
[ -f "$data" ] || build-bench/tools/make_linkdb bench "$mib" "$data" --collection
ls -l "$data"
export LC_ALL=C
hyperfine --warmup 2 --runs 10 \
    -n cp "cp $data bench/data/copy.out" \
    -n linkdb2txt "build-bench/linkdb2txt $data bench/data/plain.txt"
ls -l bench/data/plain.txt
/usr/bin/time -f "linkdb2txt peak memory: %M KiB" build-bench/linkdb2txt "$data" bench/data/plain.txt
