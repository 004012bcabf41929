#!/usr/bin/env bash
# Peak memory of whole conversions (GNU time's maximum resident set size)
# against one bound for every input, whatever its size: 8 MiB.  A
# conversion streams through fixed buffers and keeps no file, payload or
# stream whole.
#   lean        5,000,000 entries of 13 bytes, every field empty (the most
#               entries per byte, so what each entry costs shows most)
#   plain       about 64 MiB of realistic link data, stored
#   compressed  the same data compressed
#   layered     the same data compressed and encrypted
#   streams10m  a directory of 10,000,000 streams with no name and no data:
#               what the collection spends per stream beyond the payload
#   streams10m-compressed  the same in a file of about 1 KB
#   named1m     1,000,000 streams with distinct names before Version and Data
#   big1300     a 1.3 GB stream before Version and Data, stored (passed over)
#   big1300-compressed  the same compressed (decoded past)
# Exits 1 when a conversion goes over the bound.
#   bench/peak-memory.sh [MIB]
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
bench/make-data.sh "$mib"
data=bench/data
export LC_ALL=C
status=0
bound_kib=$((8 * 1024))
for name in lean5m plain$mib compressed$mib layered$mib streams10m streams10m-compressed \
            named1m big1300 big1300-compressed; do
    input=$data/$name.col
    # The decoded payload: everything after the marks once both layers are off.
    case $name in
        compressed*|layered*) decoded=$(stat -c %s "$data/layered$mib.payload") ;;
        streams10m-compressed) decoded=$(stat -c %s "$data/streams10m.payload") ;;
        big1300-compressed) decoded=$(( $(stat -c %s "$data/big1300.col") - 2 )) ;;
        *) decoded=$(( $(stat -c %s "$input") - 2 )) ;;
    esac
    peak_kib=$(/usr/bin/time -v build-bench/linkdb2txt "$input" "$data/memory.txt" 2>&1 >/dev/null |
               awk -F': ' '/Maximum resident set size/ {print $2}')
    awk -v n="$name" -v p="$peak_kib" -v d="$decoded" -v limit="$bound_kib" 'BEGIN {
        verdict = p <= limit ? "ok" : "OVER"
        printf "%-22s decoded %7.1f MiB  peak %5.1f MiB  (bound %4.1f MiB)  %s\n",
               n, d / 1048576, p / 1024, limit / 1024, verdict
        exit p <= limit ? 0 : 1 }' || status=1
done
exit $status
