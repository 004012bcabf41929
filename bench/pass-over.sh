#!/usr/bin/env bash
# A collection of 1.3 GB whose link database is the shipped example's,
# after one large stream of another name: stored, the large stream is
# seeked past, so the conversion costs what the example's does; compressed,
# it is decoded past through the decoder's window.  Timed in one hyperfine
# run with the example itself.
#   bench/pass-over.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bench/make-data.sh
data=bench/data
export LC_ALL=C
ls -l "$data/big1300.col" "$data/big1300-compressed.col"
hyperfine --warmup 2 --runs 10 --export-json "$data/pass-over.json" \
    -n example "build-bench/linkdb2txt examples/links.col $data/pass-over.txt" \
    -n big1300-stored "build-bench/linkdb2txt $data/big1300.col $data/pass-over.txt" \
    -n big1300-compressed "build-bench/linkdb2txt $data/big1300-compressed.col $data/pass-over.txt"
cmp "$data/pass-over.txt" examples/links.expected.txt
/usr/bin/python3 - "$data/pass-over.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("medians: stored 1.3 GB %.3f s (target under 0.1 s), compressed %.3f s, example %.3f s"
      % (r["big1300-stored"], r["big1300-compressed"], r["example"]))
PY
