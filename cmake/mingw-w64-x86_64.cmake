# Cross build for 64-bit Windows (x64) with Debian's mingw-w64 compilers
# (packages g++-mingw-w64-x86-64-posix and gcc-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The result is a native .exe that needs nothing but the DLLs every Windows
# has; tools/build-windows.sh and tools/test-windows.sh drive it.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LINKDB2TXT_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
