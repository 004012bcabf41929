#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (no
# recovery) and runs the whole test suite under them, then again with
# ThreadSanitizer, for the conversion's second threads.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make libgtest-dev
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINKDB2TXT_SANITIZE=ON \
    -DLINKDB2TXT_BUILD_TESTS=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINKDB2TXT_SANITIZE_THREADS=ON \
    -DLINKDB2TXT_BUILD_TESTS=ON >/dev/null
cmake --build build-tsan -j"$(nproc)"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)"
