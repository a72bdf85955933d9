# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -P unsupported_system_test.cmake
# Configures for a system with no platform build (FreeBSD, with this
# machine's compilers): it has to stop, at once, saying why.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
        -DCMAKE_SYSTEM_NAME=FreeBSD
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
    message(FATAL_ERROR "configuring for FreeBSD went through:\n${out}\n${err}")
endif()
if(NOT err MATCHES "CMake Error at CMakeLists.txt:[0-9]+ \\(message\\):\n  quarvel builds for Linux and Windows only, not for FreeBSD")
    message(FATAL_ERROR "configuring for FreeBSD failed, but not with the message:\n${err}")
endif()
message(STATUS "stopped with:\n${err}")
