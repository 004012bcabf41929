#!/usr/bin/env bash
# The cost of a directory of 10,000,000 streams, which the collection checks
# once on loading and walks again for each of the converter's two lookups
# (Version and Data, neither there): its conversion timed beside that of a
# file as long holding one stream (the same reading, no records), and cp of
# it (the floor), in one hyperfine run.  Prints what the records cost.
#   bench/directory-lookups.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bench/make-data.sh
data=bench/data
export LC_ALL=C
hyperfine --warmup 3 --runs 20 --export-json "$data/lookups.json" \
    -n cp "cp $data/streams10m.col $data/copy.out" \
    -n one-stream "build-bench/linkdb2txt $data/blob10m.col $data/lookups.txt" \
    -n 10m-streams "build-bench/linkdb2txt $data/streams10m.col $data/lookups.txt"
/usr/bin/python3 - "$data/lookups.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
extra = r["10m-streams"] - r["one-stream"]
print("10,000,000 records, medians: %.3f s against %.3f s for one stream: %.0f ms for the "
      "check and two lookups, about %.0f ms per walk" % (r["10m-streams"], r["one-stream"],
                                                       extra * 1000, extra * 1000 / 3))
PY
