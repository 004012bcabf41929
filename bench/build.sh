#!/usr/bin/env bash
# Builds what the bench scripts run in build-bench, their one build folder
# (Release, with the codec benchmarks, without the tests):
#   bench/build.sh [TARGET...]      (default: every program they run)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make libbenchmark-dev
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(linkdb2txt make_linkdb lzh_decode_file lzh_bench blowfish_bench date_bench)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF \
    -DLINKDB2TXT_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target "${targets[@]}" >/dev/null
