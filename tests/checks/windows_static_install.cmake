# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DTOOLCHAIN=...
#       -DNM=... [-DPYTHON3=...] -P windows_static_install.cmake
# mingw-w64 asked for a static library (BUILD_SHARED_LIBS=OFF), as its users
# take it: built and installed into WORK_DIR/prefix, libquarvel.a and no DLL
# or import library; the archive defines the four functions and otherwise
# only names of the quarvel:: namespace. Its programs are the consumer
# tests' (install.static_consumers, tests/consumers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exports.cmake)

set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_PACKAGE=OFF
    -DCMAKE_INSTALL_PREFIX=${prefix})
run(${CMAKE_COMMAND} --build ${build})
run(${CMAKE_COMMAND} --install ${build})

file(GLOB_RECURSE dlls RELATIVE ${prefix} ${prefix}/*.dll ${prefix}/*.dll.a ${prefix}/*.lib)
if(dlls)
    message(FATAL_ERROR "a static library was asked for, but the install has ${dlls}")
endif()
if(NOT EXISTS ${prefix}/lib/libquarvel.a)
    message(FATAL_ERROR "no lib/libquarvel.a installed")
endif()

# Names for others to link: the four functions, or the library's own C++
# names, which cannot clash with a program's.
check_artifact(static-archive pe ${NM} ${prefix}/lib/libquarvel.a ${QUARVEL_EXPORTS})
