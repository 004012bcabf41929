# Cross build for 32-bit Windows (x86) with Debian's mingw-w64 compilers
# (packages g++-mingw-w64-i686-posix and gcc-mingw-w64-i686-posix):
#   cmake -S . -B build-windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# The program runs on 32-bit Windows, the platform the link databases come
# from, and on 64-bit Windows as a 32-bit process.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LINKDB2TXT_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
