# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux arm64 with Debian's g++-aarch64-linux-gnu; the
# programs run under qemu-user with the cross packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUARVEL_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L ${QUARVEL_TARGET_ROOT})
