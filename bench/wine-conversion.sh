#!/usr/bin/env bash
# Whole conversions of the about 64 MiB benchmark collections by the Windows
# build under Wine, timed beside the Linux build in the same hyperfine run:
# the plain collection, and the compressed and encrypted one.  Also times
# the Windows build run with no arguments (it does nothing), which is what
# starting a process under Wine costs.  Prints the ratios Wine / Linux.
#   bench/wine-conversion.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
bench/make-data.sh "$mib"
tools/build-windows.sh >/dev/null
. tools/deps.sh
linkdb2txt_need wine wine64
data=bench/data
plain=$data/plain$mib.col
layered=$data/layered$mib.col
exe=build-windows/linkdb2txt.exe
ls -l "$plain" "$layered" "$exe"

# One Wine prefix for the bench, its server kept running between the timed
# runs as it is on a desktop, and one locale for every process.
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all LC_ALL=C
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p </dev/null >/dev/null 2>&1
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot </dev/null >/dev/null 2>&1

# Both builds must write the same export before their times mean anything.
build-bench/linkdb2txt "$plain" "$data/plain.txt"
wine "$exe" "$plain" "$data/plain-wine.txt"
cmp "$data/plain.txt" "$data/plain-wine.txt"
build-bench/linkdb2txt "$layered" "$data/layered.txt"
wine "$exe" "$layered" "$data/layered-wine.txt"
cmp "$data/layered.txt" "$data/layered-wine.txt"

hyperfine --warmup 2 --runs 20 --export-json "$data/wine.json" \
    -n wine-start "wine $exe" \
    -n linux-plain "build-bench/linkdb2txt $plain $data/plain.txt" \
    -n wine-plain "wine $exe $plain $data/plain-wine.txt" \
    -n linux-layered "build-bench/linkdb2txt $layered $data/layered.txt" \
    -n wine-layered "wine $exe $layered $data/layered-wine.txt"
/usr/bin/python3 - "$data/wine.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("Wine start (no arguments), median: %.3f s" % r["wine-start"])
for kind in ("plain", "layered"):
    print("%s, medians: Windows build under Wine %.3f s / Linux build %.3f s = %.2f" %
          (kind, r["wine-" + kind], r["linux-" + kind], r["wine-" + kind] / r["linux-" + kind]))
PY
