# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux armel (32-bit ARM, soft-float EABI, ARMv5TE as
# Debian 12 builds it) with Debian's g++-arm-linux-gnueabi; the programs run
# under qemu-user with the cross packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(QUARVEL_TRIPLET arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L ${QUARVEL_TARGET_ROOT})
