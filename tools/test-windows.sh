#!/usr/bin/env bash
# Cross-builds the whole test suite for 64-bit Windows with mingw-w64 in
# build-windows-tests and runs it under Wine through CTest, installing the
# cross compiler, Wine and the GoogleTest sources first when this Debian
# machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
linkdb2txt_need cmake make g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    googletest wine wine64

build=$PWD/build-windows-tests
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
mkdir -p "$build"

# GoogleTest has no Windows build in Debian: build it from Debian's sources
# with the same toolchain into a prefix of its own, once.  The stamp names
# what the build came from; a new GoogleTest, compiler or toolchain file
# rebuilds it.
gtest=$build/googletest
gtest_key="googletest $(dpkg-query -W -f='${Version}' googletest)
$(x86_64-w64-mingw32-g++-posix --version | head -n 1)
$(sha256sum <"$toolchain")"
if [ ! -f "$gtest/stamp" ] || [ "$(cat "$gtest/stamp")" != "$gtest_key" ]; then
    echo "building GoogleTest for Windows" >&2
    rm -rf "$gtest"
    cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest/prefix" >/dev/null
    cmake --build "$gtest/build" -j"$(nproc)" >/dev/null
    cmake --install "$gtest/build" >/dev/null
    printf '%s' "$gtest_key" >"$gtest/stamp"
fi

# Every Wine process of the run shares one fresh prefix under the build
# folder and one locale: Wine rewrites the user's regional settings in the
# prefix whenever it starts under a locale of another language or country
# than the last one, and a test changes those settings (the short date
# format), so neither a leftover prefix nor a second locale may carry state
# between tests or runs.  C.UTF-8 is the C locale's en-US for Windows, and
# its UTF-8 lets Wine give Linux files any name a Windows program asks for
# (under plain C, names outside ASCII cannot be created).  WINEDEBUG=-all
# keeps Wine's debug notes out of the test output, and with them Debian's
# note that 32-bit Wine is missing, which these 64-bit programs never need.
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all LC_ALL=C.UTF-8
wine=$(command -v wine)
# A server left on the old prefix by a run that was killed goes first, and
# is waited for: a new server started while it shuts down would be taken
# for it.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Start the server and create the prefix before anything runs a test
# program: test discovery runs them during the build, and a first start of
# Wine that has to create its prefix keeps the pipe it was started on open
# until CMake gives up on discovery.  The empty overrides skip the .NET and
# HTML engines, which the tests do not use and which would want installing.
wineserver -p </dev/null >/dev/null 2>&1
WINEDLLOVERRIDES="mscoree,mshtml=" wineboot </dev/null >/dev/null 2>&1

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DLINKDB2TXT_BUILD_TESTS=ON -DGTest_DIR="$gtest/prefix/lib/cmake/GTest" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/env;WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;LC_ALL=C.UTF-8;$wine" \
    >/dev/null
cmake --build "$build" -j"$(nproc)"
# A Wine process that kept a test's output pipe open would hold CTest
# forever; the timeout turns that into a failed test.  Now and then Wine
# fails to start a test program at all (the test "fails" in a few
# milliseconds without a line of output), so a failed test runs once more:
# a real failure fails both times.
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:2
