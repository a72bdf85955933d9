# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux ppc64el (64-bit POWER, little-endian, ELFv2) with
# Debian's g++-powerpc64le-linux-gnu; the programs run under qemu-user with
# the cross packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(QUARVEL_TRIPLET powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-ppc64le -L ${QUARVEL_TARGET_ROOT})
