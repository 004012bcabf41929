#!/usr/bin/env bash
# Whole conversion of a plain collection of about 64 MiB of link data, timed
# beside cp of the same file (the floor: reading and writing that many
# bytes) in the same hyperfine run.  Prints the ratio.
#   bench/plain-conversion.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
bench/make-data.sh "$mib"
data=bench/data/plain$mib.col
ls -l "$data"
export LC_ALL=C
hyperfine --warmup 3 --runs 30 --export-json bench/data/plain.json \
    -n cp "cp $data bench/data/copy.out" \
    -n linkdb2txt "build-bench/linkdb2txt $data bench/data/plain.txt"
ls -l bench/data/plain.txt
/usr/bin/python3 - bench/data/plain.json <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("plain, medians: linkdb2txt %.3f s / cp %.3f s = %.2f (target 2.0 at most)" %
      (r["linkdb2txt"], r["cp"], r["linkdb2txt"] / r["cp"]))
PY
