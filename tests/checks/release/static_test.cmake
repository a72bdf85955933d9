# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DLIBRARY=... -DREADELF=... [-DPYTHON3=...] -P static_test.cmake
# A build asked for a static library (BUILD_SHARED_LIBS=OFF): it made
# libquarvel.a and no shared object, and the archive defines the four
# functions with default visibility and nothing else. How its users take it
# (installed, with find_package and `pkg-config --static`, and as a
# subproject) is the consumers' table (tests/consumers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/exports.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/../run.cmake)

# The build's own library: libquarvel.a, and no shared object beside it.
set(WHAT "the build")
include(${CMAKE_CURRENT_LIST_DIR}/../../consumers/package/expect_static_only.cmake)

# Every symbol the archive defines for others to link: the exported names
# only. The core's and the platform layer's own functions are hidden, so
# they cannot clash with a program's names once linked.
check_artifact(static-archive elf ${READELF} ${LIBRARY} ${QUARVEL_EXPORTS})
