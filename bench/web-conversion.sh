#!/usr/bin/env bash
# The page against the native program, in the same run: the 64 MiB plain,
# compressed and layered collections of bench/make-data.sh, each converted
# RUNS times (median) by build-bench/linkdb2txt and by the page
# (build-web/linkdb2txt.html in headless chromium, from choosing the file to
# the verdict, the export handed to the page).  Prints wall time and CPU
# time of each and the ratios; the target is at most 3 times the native
# wall time.
#   bench/web-conversion.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
runs=${1:-5}
bench/make-data.sh 64 >/dev/null
tools/build-web.sh >/dev/null
linkdb2txt_page_driver
data=bench/data
files=("$data/plain64.col" "$data/compressed64.col" "$data/layered64.col")
export LC_ALL=C
# Native: wall and CPU seconds (user + system) of each run, median.
native=$(for f in "${files[@]}"; do
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "$(basename "$f") %e %U %S" build-bench/linkdb2txt "$f" "$data/web-bench.txt" \
            2>&1 >/dev/null | tail -1
    done
done)
page=$(NODE_PATH="$linkdb2txt_driver_modules" node bench/web_conversion.js \
    build-web/linkdb2txt.html "$runs" "${files[@]}")
/usr/bin/python3 - "$native" "$page" <<'PY'
import statistics, sys
native, page = {}, {}
for line in sys.argv[1].splitlines():
    name, wall, user, system = line.split()
    native.setdefault(name, []).append((float(wall), float(user) + float(system)))
for line in sys.argv[2].splitlines():
    name, wall, cpu = line.split()
    page[name] = (float(wall), float(cpu))
print("%-18s %10s %10s %10s %10s %8s %8s" % ("input", "native s", "native cpu", "page s",
                                              "page cpu", "wall x", "cpu x"))
for name, runs in native.items():
    wall = statistics.median(r[0] for r in runs)
    cpu = statistics.median(r[1] for r in runs)
    pw, pc = page[name]
    print("%-18s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f" %
          (name, wall, cpu, pw, pc, pw / wall, pc / max(cpu, 0.001)))
print("target: the page at most 3 x the native wall time")
PY
