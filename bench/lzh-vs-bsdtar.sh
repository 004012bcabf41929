#!/usr/bin/env bash
# -lh5- decoding, whole process against whole process: bsdtar extracting an
# LHA archive to /dev/null beside lzh_decode_file reading the same bit
# stream (as a payload file) through the decompression stage to /dev/null,
# on about 64 MiB of generated link-database text compressed by jlha
# (through tools/lzh_payload.py).
# Prints both speeds and the ratio.
#   bench/lzh-vs-bsdtar.sh [MIB]
# The generated files stay in bench/data/ for later runs and for lzh_bench:
#   build-bench/bench/lzh_bench bench/data/lzh64.lh5
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need hyperfine jlha-utils libarchive-tools python3

mib=${1:-64}
bench/build.sh lzh_decode_file lzh_bench

data=bench/data
mkdir -p "$data"
text=$data/lzh$mib.txt
archive=$data/lzh$mib.lzh
payload=$data/lzh$mib.lh5
if [ ! -f "$payload" ]; then
    /usr/bin/python3 tools/linkdb_text.py $((mib << 20)) "$text"
    /usr/bin/python3 tools/lzh_payload.py "$text" "$payload" "$archive"
fi
decoder=build-bench/bench/lzh_decode_file
# Both must restore the text before their times mean anything.
cmp <(bsdtar -xOf "$archive") "$text"
cmp <("$decoder" "$payload") "$text"

size=$(stat -c %s "$text")
ls -l "$text" "$archive" "$payload"
json=$data/lzh-vs-bsdtar.json
hyperfine --warmup 2 --runs 15 --export-json "$json" \
    -n bsdtar "bsdtar -xOf $archive > /dev/null" \
    -n lzh_decode_file "$decoder $payload > /dev/null"
/usr/bin/python3 - "$json" "$size" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
def speed(name):
    return size / results[name]["median"] / 1e6
base = speed("bsdtar")
for name in results:
    print("%-26s %7.1f MB/s  (median %.3f s)  %.2fx bsdtar"
          % (name, speed(name), results[name]["median"], speed(name) / base))
PY
