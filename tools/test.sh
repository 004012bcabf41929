#!/usr/bin/env bash
# Builds everything with the tests and runs them all, installing what the
# build needs on a fresh Debian machine first.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make libgtest-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
