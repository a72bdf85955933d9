# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Windows with LLVM's MSVC-compatible tools: clang-cl (cl.exe's
# command line), lld-link (link.exe's), llvm-rc and llvm-lib, as Debian ships
# them with LLVM 16. Included by the per-architecture toolchain files, which
# set CMAKE_SYSTEM_PROCESSOR and QUARVEL_CLANG_CL_TARGET first.
#
# Debian has no Windows SDK or Microsoft C runtime headers; libwine-dev's are
# written for this use and stand in for them. Import libraries are made by the
# build from .def files of its own (cmake/windows_msvc.cmake), so nothing of an
# SDK is needed at link time either.
set(CMAKE_SYSTEM_NAME Windows)

set(QUARVEL_LLVM_BIN /usr/lib/llvm-16/bin CACHE PATH "LLVM tools for the clang-cl build")
set(CMAKE_C_COMPILER ${QUARVEL_LLVM_BIN}/clang-cl)
set(CMAKE_CXX_COMPILER ${QUARVEL_LLVM_BIN}/clang-cl)
set(CMAKE_C_COMPILER_TARGET ${QUARVEL_CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${QUARVEL_CLANG_CL_TARGET})
set(CMAKE_LINKER ${QUARVEL_LLVM_BIN}/lld-link)
set(CMAKE_RC_COMPILER ${QUARVEL_LLVM_BIN}/llvm-rc)
set(CMAKE_AR ${QUARVEL_LLVM_BIN}/llvm-lib)
set(CMAKE_ASM_MASM_COMPILER ${QUARVEL_LLVM_BIN}/llvm-ml)
# No manifest tool: nothing built here needs a manifest merged in after the
# link (the one resource that carries a manifest compiles it in with llvm-rc),
# and lld-link is told to write none.
set(CMAKE_MT "")
# Nothing here has an import library of an SDK or a static C runtime to link:
# objects name no default libraries (/Zl), programs link only the
# libraries that they list, and the compiler checks stop at compiling.
set(CMAKE_C_FLAGS_INIT /Zl)
set(CMAKE_CXX_FLAGS_INIT /Zl)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "/manifest:no")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "/manifest:no")

set(quarvel_wine_include /usr/include/wine/wine)
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${quarvel_wine_include}/msvcrt ${quarvel_wine_include}/windows)
# No C++ standard library for this target on Debian: the few C++ wrappers of
# C headers that the library includes come from clang-cl-cxx/.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/clang-cl-cxx
    ${quarvel_wine_include}/msvcrt ${quarvel_wine_include}/windows)
set(CMAKE_RC_STANDARD_INCLUDE_DIRECTORIES ${quarvel_wine_include}/windows)
# The headers speak for every C runtime flavour (_MSVCR_VER), which a Windows
# SDK's do not.
set(QUARVEL_MSVC_WINE_HEADERS ON)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
