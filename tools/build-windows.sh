#!/usr/bin/env bash
# Cross-builds the program for Windows with mingw-w64 (Release, no tests):
# x64 (the default) at build-windows/linkdb2txt.exe, x86 (32-bit, with the
# argument x86) at build-windows-x86/linkdb2txt.exe, installing the cross
# compiler first when this Debian machine lacks it.  The .exe links its
# runtimes statically and needs only DLLs that come with Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
case ${1:-x64} in
x64)
    linkdb2txt_need cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    toolchain=cmake/mingw-w64-x86_64.cmake build=build-windows
    ;;
x86)
    linkdb2txt_need cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
    toolchain=cmake/mingw-w64-i686.cmake build=build-windows-x86
    ;;
*)
    echo "usage: tools/build-windows.sh [x64|x86]" >&2
    exit 2
    ;;
esac
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DLINKDB2TXT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target linkdb2txt
