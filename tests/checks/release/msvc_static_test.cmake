# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DWORK_DIR=... -DSOURCE_DIR=... -DGENERATOR=... -DTOOLCHAIN=...
#       -P msvc_static_test.cmake
# MSVC's dialect asked for a static library stops at configure time and
# says why, rather than making a DLL or a library that programs cannot link.
include(${CMAKE_CURRENT_LIST_DIR}/../run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
        -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
        -DQUARVEL_BUILD_TESTS=OFF
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "BUILD_SHARED_LIBS=OFF configured in MSVC's dialect:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " said "${err}")
if(NOT said MATCHES "no static library in MSVC's dialect" OR NOT said MATCHES "runtime support")
    message(FATAL_ERROR "the configure failed without saying why there is no static library (${rc}):\n${err}")
endif()
message(STATUS "configure stops: ${said}")
