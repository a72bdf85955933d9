# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for 64-bit Windows with clang-cl and lld-link (see clang-cl.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QUARVEL_CLANG_CL_TARGET x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
set(CMAKE_ASM_MASM_FLAGS_INIT -m64)
