#!/usr/bin/env bash
# Builds the fuzz targets with ASan and UBSan and runs each one for a fixed
# time on top of its committed seed corpus (fuzz/seeds/<target>/, written
# by fuzz/make_seeds.py; only read here).
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# Findings go to fuzz/corpus-work/findings/; the script fails when there
# are any.  A finding, once fixed, is committed under
# fuzz/regressions/<target>/, which the test suite replays.  The grown
# corpora stay in fuzz/corpus-work/<target>/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need clang-14 libclang-rt-14-dev cmake make
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(lzh blowfish directory database conversion)

CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLINKDB2TXT_FUZZ=ON -DLINKDB2TXT_SANITIZE=ON -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

work=fuzz/corpus-work
mkdir -p "$work/findings"

status=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t"
    echo "== fuzz_$t for ${seconds}s"
    # -timeout: an input under 1 MiB must finish within 2 s; -rss_limit_mb:
    # memory above 2 GiB is a finding too.
    if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        build-fuzz/fuzz/fuzz_$t "$work/$t" "fuzz/seeds/$t" \
        -dict=fuzz/linkdb.dict -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/$t-" \
        >"$work/$t.log" 2>&1; then
        status=1
        echo "fuzz_$t found a problem:"; grep -E "ERROR|SUMMARY|Test unit written" "$work/$t.log" | head -5
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|cov:" "$work/$t.log" | tail -3
done
exit $status
