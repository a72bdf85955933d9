# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for 32-bit Windows with clang-cl and lld-link (see clang-cl.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUARVEL_CLANG_CL_TARGET i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
set(CMAKE_ASM_MASM_FLAGS_INIT -m32)
