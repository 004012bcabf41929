#!/usr/bin/env bash
# Line coverage of src/ by the test suite alone (gcov, reported by gcovr).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make libgtest-dev gcovr
cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug -DLINKDB2TXT_COVERAGE=ON >/dev/null
cmake --build build-cov -j"$(nproc)"
find build-cov -name '*.gcda' -delete
ctest --test-dir build-cov -j"$(nproc)" >/dev/null
gcovr -r . --filter 'src/' build-cov --print-summary -s | tail -n +1
