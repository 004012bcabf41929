#!/usr/bin/env bash
# Whole conversion of a plain collection of about 64 MiB of link data, timed
# in the same hyperfine run beside a copy of the same file through user
# space (dd bs=1M: a read and a write of every byte, the floor of any
# converter; cp may copy inside the kernel, which makes its time move from
# machine to machine).  Prints the ratio of the medians, with each side's
# CPU time (user + system) beside it.
#   bench/plain-conversion.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
bench/make-data.sh "$mib"
data=bench/data/plain$mib.col
ls -l "$data"
export LC_ALL=C
hyperfine -N --warmup 3 --runs 30 --export-json bench/data/plain.json \
    -n dd "dd if=$data of=bench/data/copy.out bs=1M status=none" \
    -n linkdb2txt "build-bench/linkdb2txt $data bench/data/plain.txt"
ls -l bench/data/plain.txt
/usr/bin/python3 - bench/data/plain.json <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
cpu = lambda x: x["user"] + x["system"]
c, d = r["linkdb2txt"], r["dd"]
print("plain, medians: linkdb2txt %.1f ms (CPU %.1f ms) / dd bs=1M %.1f ms (CPU %.1f ms)"
      " = %.2f (target 2.0 at most)" %
      (c["median"] * 1e3, cpu(c) * 1e3, d["median"] * 1e3, cpu(d) * 1e3,
       c["median"] / d["median"]))
PY
