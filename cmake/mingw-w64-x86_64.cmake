# Cross build for 64-bit Windows with Debian's mingw-w64 compilers
# (packages g++-mingw-w64-x86-64-posix and gcc-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The result is a native .exe that needs nothing but the DLLs every Windows
# has; tools/build-windows.sh and tools/test-windows.sh drive it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LINKDB2TXT_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::mutex or std::thread,
# which GoogleTest uses.
set(CMAKE_C_COMPILER ${LINKDB2TXT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINKDB2TXT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LINKDB2TXT_MINGW_TRIPLET}-windres)

# Headers, libraries and packages (a cross-built GoogleTest among them) come
# from the target's tree and from prefixes named in CMAKE_PREFIX_PATH, never
# from the build machine's /usr; programs still run from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${LINKDB2TXT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C and C++ runtimes and winpthread into each .exe, so that it runs
# without libgcc_s_seh-1.dll, libstdc++-6.dll or libwinpthread-1.dll beside
# it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
