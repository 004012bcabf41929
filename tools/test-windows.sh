#!/usr/bin/env bash
# Cross-builds the whole test suite for Windows with mingw-w64 and runs it
# under Wine through CTest: for x64 in build-windows-tests, for x86 (32-bit)
# in build-windows-tests-x86, each with a Wine prefix of its own inside its
# build folder.  Takes the architectures to test (x64, x86); without any,
# tests both.  Installs the cross compilers, Wine (32-bit Wine for x86) and
# the GoogleTest sources first when this Debian machine lacks them.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
. tools/wine.sh

test_architecture() {
    local arch=$1 triplet toolchain build
    case $arch in
    x64)
        triplet=x86_64-w64-mingw32
        toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
        build=$PWD/build-windows-tests
        linkdb2txt_need g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
        export WINEARCH=win64
        ;;
    x86)
        triplet=i686-w64-mingw32
        toolchain=$PWD/cmake/mingw-w64-i686.cmake
        build=$PWD/build-windows-tests-x86
        linkdb2txt_need g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
        export WINEARCH=win32
        ;;
    *)
        echo "usage: tools/test-windows.sh [x64] [x86]" >&2
        return 2
        ;;
    esac
    linkdb2txt_need_wine "$arch"
    echo "== Windows $arch" >&2
    mkdir -p "$build"

    # GoogleTest has no Windows build in Debian: build it from Debian's
    # sources with the same toolchain into a prefix of its own, once.  The
    # stamp names what the build came from; a new GoogleTest, compiler or
    # toolchain file rebuilds it.
    local gtest=$build/googletest
    local gtest_key
    gtest_key="googletest $(dpkg-query -W -f='${Version}' googletest)
$("$triplet-g++-posix" --version | head -n 1)
$(cat "$toolchain" cmake/mingw-w64.cmake | sha256sum)"
    if [ ! -f "$gtest/stamp" ] || [ "$(cat "$gtest/stamp")" != "$gtest_key" ]; then
        echo "building GoogleTest for Windows $arch" >&2
        rm -rf "$gtest"
        cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest/prefix" >/dev/null
        cmake --build "$gtest/build" -j"$(nproc)" >/dev/null
        cmake --install "$gtest/build" >/dev/null
        printf '%s' "$gtest_key" >"$gtest/stamp"
    fi

    # One fresh prefix and one locale for every Wine process of the run
    # (see tools/wine.sh).
    export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all LC_ALL=C.UTF-8
    local wine
    wine=$(command -v wine)
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    linkdb2txt_fresh_wine_prefix

    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DLINKDB2TXT_BUILD_TESTS=ON -DGTest_DIR="$gtest/prefix/lib/cmake/GTest" \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/env;WINEPREFIX=$WINEPREFIX;WINEARCH=$WINEARCH;WINEDEBUG=-all;LC_ALL=C.UTF-8;$wine" \
        >/dev/null
    cmake --build "$build" -j"$(nproc)"
    # A Wine process that kept a test's output pipe open would hold CTest
    # forever; the timeout turns that into a failed test.  Now and then
    # Wine fails to start a test program at all (the test "fails" in a few
    # milliseconds without a line of output), so a failed test runs once
    # more: a real failure fails both times.
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 300 --repeat until-pass:2
    wineserver -k >/dev/null 2>&1 || true
}

linkdb2txt_need cmake make googletest
[ $# -eq 0 ] && set -- x64 x86
for arch in "$@"; do
    # Each in a shell of its own: the Wine variables and the trap that
    # stops its server stay with it.
    (test_architecture "$arch")
done
