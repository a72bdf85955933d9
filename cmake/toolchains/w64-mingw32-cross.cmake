# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# What the Windows cross-builds with Debian's mingw-w64 share; the file of
# each architecture sets CMAKE_SYSTEM_PROCESSOR and QUARVEL_TRIPLET and
# includes this one.
# The -posix compilers: GoogleTest needs std::mutex, which the win32 thread
# model lacks in GCC 12. The library itself uses no C++ runtime at all, and
# test programs link the toolchain's runtime statically.
set(CMAKE_SYSTEM_NAME Windows)

set(QUARVEL_TOOLCHAIN_PREFIX ${QUARVEL_TRIPLET}-)
set(CMAKE_C_COMPILER ${QUARVEL_TOOLCHAIN_PREFIX}gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARVEL_TOOLCHAIN_PREFIX}g++-posix)
set(CMAKE_RC_COMPILER ${QUARVEL_TOOLCHAIN_PREFIX}windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUARVEL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs built here run under Wine, through a wrapper that keeps
# Wine quiet and uses the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
