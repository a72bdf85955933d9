# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux armhf (32-bit ARM, hard float) with Debian's
# g++-arm-linux-gnueabihf; the programs run under qemu-user with the cross
# packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QUARVEL_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-arm -L ${QUARVEL_TARGET_ROOT})
