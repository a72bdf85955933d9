# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# What the Linux cross-builds with Debian's g++-<triplet> share; the file of
# each architecture sets QUARVEL_TRIPLET and includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUARVEL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUARVEL_TRIPLET}-g++)

# The cross packages' libc and libstdc++ live here; programs (strace,
# valgrind, the emulator) are the build machine's own.
set(QUARVEL_TARGET_ROOT /usr/${QUARVEL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${QUARVEL_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
