# The part of the Windows cross builds that both architectures share; the
# toolchain files mingw-w64-x86_64.cmake and mingw-w64-i686.cmake name the
# processor and the compilers' triplet, then include this file.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: the win32 one has no std::mutex or std::thread,
# which GoogleTest uses.
set(CMAKE_C_COMPILER ${LINKDB2TXT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINKDB2TXT_MINGW_TRIPLET}-g++-posix)
# The version resource and the manifest are compiled by the same
# toolchain's resource compiler.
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
# without libgcc_s_seh-1.dll (libgcc_s_dw2-1.dll on x86), libstdc++-6.dll or
# libwinpthread-1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
