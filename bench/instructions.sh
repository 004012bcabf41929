#!/usr/bin/env bash
# Instructions of whole conversions, counted by callgrind (every thread,
# LC_ALL=C): unlike wall time, the count is the same on a busy machine as
# on a quiet one.  Prints, per input, the instructions in all and per line
# of the export, each beside its target where it has one.
#   bench/instructions.sh [MIB] [INPUT...]   (INPUT: plain lean compressed layered)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
shift || true
inputs=("$@")
[ ${#inputs[@]} -eq 0 ] && inputs=(plain lean compressed layered)
bench/make-data.sh "$mib" >/dev/null
. tools/deps.sh
linkdb2txt_need valgrind
data=bench/data
export LC_ALL=C
for name in "${inputs[@]}"; do
    case $name in
        # Targets: instructions per line, or (total) millions in all.
        plain) input=$data/plain$mib.col target=440 total= ;;
        lean) input=$data/lean5m.col target=200 total= ;;
        compressed) input=$data/compressed$mib.col target= total=1000 ;;
        layered) input=$data/layered$mib.col target= total= ;;
        *) echo "bench/instructions.sh: unknown input \"$name\"" >&2; exit 2 ;;
    esac
    out=$data/instructions-$name.txt
    log=$data/callgrind-$name.out
    valgrind --tool=callgrind --callgrind-out-file="$log" build-bench/linkdb2txt "$input" "$out" \
        2>/dev/null
    count=$(awk '/^summary:/ {print $2}' "$log")
    lines=$(wc -l < "$out")
    awk -v n="$name" -v t="$count" -v l="$lines" -v target="$target" -v total="$total" 'BEGIN {
        line = sprintf("%-10s %8.1f M instructions, %7d lines, %6.1f per line", n, t / 1e6, l, t / l)
        if (target != "") line = line sprintf(" (target %d per line at most)", target)
        if (total != "") line = line sprintf(" (target %d M in all at most)", total)
        print line
    }'
done
