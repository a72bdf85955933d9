# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux mips64el (64-bit MIPS, little-endian, the n64 ABI)
# with Debian's g++-mips64el-linux-gnuabi64; the programs run under qemu-user
# with the cross packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(QUARVEL_TRIPLET mips64el-linux-gnuabi64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-mips64el -L ${QUARVEL_TARGET_ROOT})
