# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DLIBRARY=... [-DWHAT=...] -P expect_static_only.cmake
# A static library was asked for: LIBRARY is libquarvel.a, and no shared
# object was made beside it.
get_filename_component(dir ${LIBRARY} DIRECTORY)
file(GLOB shared ${dir}/libquarvel.so*)
if(shared)
    message(FATAL_ERROR "${WHAT}: a static library was asked for, but a shared object was made: ${shared}")
endif()
if(NOT EXISTS ${dir}/libquarvel.a)
    message(FATAL_ERROR "${WHAT}: no libquarvel.a in ${dir}")
endif()
message(STATUS "${WHAT}: ${dir} holds libquarvel.a and no shared object")
