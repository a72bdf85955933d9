# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux i386 with Debian's g++-i686-linux-gnu. An x86-64
# kernel runs the programs as they are: they load the cross packages' own
# loader and libraries, so no i386 libc need be installed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARVEL_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(QUARVEL_TARGET_LOADER ${QUARVEL_TARGET_ROOT}/lib/ld-linux.so.2)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=${QUARVEL_TARGET_LOADER} -Wl,-rpath,${QUARVEL_TARGET_ROOT}/lib")
