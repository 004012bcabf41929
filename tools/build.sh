#!/usr/bin/env bash
# Builds the program at build/linkdb2txt (Release), installing the compiler
# and CMake first when this Debian machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need g++ cmake make
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target linkdb2txt
