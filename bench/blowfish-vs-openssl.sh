#!/usr/bin/env bash
# Compares the converter's Blowfish payload decryption with OpenSSL's own
# Blowfish-ECB decryption on this machine, in one run.
#
#   bench/blowfish-vs-openssl.sh
# Builds blowfish_bench in build-bench (bench/build.sh) first.
# Environment: ROUNDS (default 3) alternating runs of each side; SECONDS_EACH
#   (default 3) seconds per run.  Each round's ratio compares two runs made
#   back to back, and the median of those ratios is the result, so a burst of
#   load from elsewhere on a shared machine skews one round, not the result.
#
# OpenSSL's figure is its 16384-byte buffer size (the largest it runs, where
# call overhead no longer counts); ours decrypts a 64 MiB payload.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need openssl

rounds=${ROUNDS:-3}
seconds=${SECONDS_EACH:-3}
bench=build-bench/bench/blowfish_bench
bench/build.sh blowfish_bench

# Bytes per second from OpenSSL: the last field of its "+F:" result line.
openssl_rate() {
    openssl speed -provider legacy -provider default -evp bf-ecb -decrypt \
        -seconds "$seconds" -bytes 16384 -mr 2>/dev/null |
        awk -F: '/^\+F:/ { print $NF }'
}

# Bytes per second from the benchmark's CSV line for the bulk decryption.
ours_rate() {
    "$bench" --benchmark_filter='^BM_DecryptBlocks/' --benchmark_format=csv \
        --benchmark_min_time="$seconds" 2>/dev/null |
        awk -F, '/^"BM_DecryptBlocks/ { print $6 }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) exit 1
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

i=1
while [ "$i" -le "$rounds" ]; do
    o=$(openssl_rate || true)
    b=$(ours_rate || true)
    [ -n "$o" ] || { echo "error: no figure from openssl speed" >&2; exit 1; }
    [ -n "$b" ] || { echo "error: no figure from $bench" >&2; exit 1; }
    echo "$o" >>"$tmp/openssl"
    echo "$b" >>"$tmp/ours"
    awk -v o="$o" -v b="$b" 'BEGIN { print b / o }' >>"$tmp/ratio"
    awk -v i="$i" -v o="$o" -v b="$b" \
        'BEGIN { printf "round %d: openssl %.1f MB/s, linkdb2txt %.1f MB/s, ratio %.2fx\n", i, o / 1e6, b / 1e6, b / o }'
    i=$((i + 1))
done

o=$(median <"$tmp/openssl")
b=$(median <"$tmp/ours")
r=$(median <"$tmp/ratio")
awk -v o="$o" -v b="$b" -v r="$r" 'BEGIN {
    printf "median: openssl bf-ecb decrypt (16384-byte buffers) %.1f MB/s\n", o / 1e6
    printf "median: linkdb2txt DecryptBlocks (64 MiB payload)   %.1f MB/s\n", b / 1e6
    printf "median of the rounds\047 ratios, linkdb2txt / openssl: %.2fx\n", r
}'
