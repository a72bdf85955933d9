# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux s390x (64-bit IBM Z, big-endian) with Debian's
# g++-s390x-linux-gnu; the programs run under qemu-user with the cross
# packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUARVEL_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L ${QUARVEL_TARGET_ROOT})
