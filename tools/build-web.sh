#!/usr/bin/env bash
# Builds the page at build-web/linkdb2txt.html: the converter compiled to
# WebAssembly by Debian's Emscripten (installed when missing) and the page's
# own files from web/, put together as one file that needs nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need emscripten cmake make python3
# Emscripten's JavaScript optimiser needs Debian's acorn, which a node
# from elsewhere does not look for.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
mkdir -p build-web
# The program's failures are exceptions: every object catches them
# (Debian's Emscripten ships its C++ library built for these, not for
# WebAssembly's own exceptions).  As released: no build paths.
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release \
    -DLINKDB2TXT_BUILD_TESTS=OFF -DLINKDB2TXT_RELEASE=ON \
    -DCMAKE_CXX_FLAGS="-fexceptions" -DCMAKE_EXE_LINKER_FLAGS="-fexceptions" >/dev/null
cmake --build build-web/cmake -j2 --target linkdb2txt
version=$(sed -n 's/^project(linkdb2txt VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tools/make_page.py build-web/cmake/linkdb2txt.js "$version" build-web/linkdb2txt.html
echo "build-web/linkdb2txt.html"
