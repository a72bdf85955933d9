# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Linux x86-64 on musl libc, with Debian's musl-tools: musl-gcc is the
# system's GCC with musl's specs file (musl's headers, start files and
# libc.so; programs get musl's loader, /lib/ld-musl-x86_64.so.1). Programs
# built here run on this kernel as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER musl-gcc)
# Debian has no C++ standard library for musl (and libstdc++'s headers
# need glibc's). The library's C++ uses none: the same driver compiles it
# (GCC takes a .cpp file as C++) and links it without any C++ runtime, and
# the few C++ wrappers of C headers that the core includes come from
# clang-cl-cxx/, which stand over any C library's headers.
set(CMAKE_CXX_COMPILER musl-gcc)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/clang-cl-cxx)

set(CMAKE_FIND_ROOT_PATH /usr/lib/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
