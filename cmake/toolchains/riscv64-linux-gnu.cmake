# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Linux riscv64 (RV64GC, lp64d) with Debian's
# g++-riscv64-linux-gnu; the programs run under qemu-user with the cross
# packages' libraries.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QUARVEL_TRIPLET riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-riscv64 -L ${QUARVEL_TARGET_ROOT})
