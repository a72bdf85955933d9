# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux mipsel (32-bit MIPS, little-endian, o32) with
# Debian's g++-mipsel-linux-gnu; the programs run under qemu-user with the
# cross packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR mips)
set(QUARVEL_TRIPLET mipsel-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-mipsel -L ${QUARVEL_TARGET_ROOT})
