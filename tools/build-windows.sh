#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows with mingw-w64 (Release, no
# tests) at build-windows/linkdb2txt.exe, installing the cross compiler first
# when this Debian machine lacks it.  The .exe links its runtimes statically
# and needs only DLLs that come with Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build build-windows -j"$(nproc)" --target linkdb2txt
