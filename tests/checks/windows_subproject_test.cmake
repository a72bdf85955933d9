# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DWORK_DIR=... -DPROJECT_DIR=... -DSOURCE_DIR=... -DGENERATOR=...
#       -DTOOLCHAIN=... -DBUILD_TYPE=... [-DSYSTEM_LIBRARIES=a.lib|b.lib|...]
#       -DEMULATOR=... -DOBJDUMP=... -DCRT=... -DBITS=4|8 -DPYTHON3=...
#       -DINTERFACE=--node=...|... (the artifact checker's, '|' for ';')
#       -P windows_subproject_test.cmake
# Builds a Windows user's project that pulls quarvel in with FetchContent and
# gathers its programs in one folder of its own: quarvel.dll must land there,
# built without the options that need a C runtime's support code, with the
# DLL's exports and imports, and the program must run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    -DQUARVEL_SOURCE_DIR=${SOURCE_DIR}
    "-DCONSUMER_SYSTEM_LIBRARIES=${SYSTEM_LIBRARIES}")
run(${CMAKE_COMMAND} --build ${build})

set(programs ${build}/programs)
foreach(wanted consumer.exe quarvel.dll)
    if(NOT EXISTS ${programs}/${wanted})
        file(GLOB_RECURSE found RELATIVE ${build} ${build}/*.dll ${build}/*.exe)
        message(FATAL_ERROR "${wanted} is not in the parent's folder ${programs}; built: ${found}")
    endif()
endforeach()
message(STATUS "consumer.exe and quarvel.dll side by side in the parent's folder: yes")

# Every compile of quarvel's own sources, as the build ran it.
file(READ ${build}/compile_commands.json commands)
string(REGEX MATCHALL "\"command\": \"[^\n]*${SOURCE_DIR}/src/[^\n]*\"" quarvel_commands "${commands}")
list(LENGTH quarvel_commands count)
if(count EQUAL 0)
    message(FATAL_ERROR "no compile of quarvel's sources in ${build}/compile_commands.json")
endif()
foreach(command IN LISTS quarvel_commands)
    if(command MATCHES " [/-](RTC[1csu]*|JMC|sdl|fsanitize=[^ ]*) ")
        message(FATAL_ERROR "quarvel compiled with ${CMAKE_MATCH_1} (${BUILD_TYPE}):\n${command}")
    endif()
endforeach()
message(STATUS "${count} compiles of quarvel's sources, none with run-time checks or Just My Code")

string(REPLACE "|" ";" interface "${INTERFACE}")
foreach(check exports imports)
    run(${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/artifact_check.py pe-${check} ${programs}/quarvel.dll
        --crt=${CRT} --objdump=${OBJDUMP} --bits=${BITS} ${interface})
    message(STATUS "${check}:\n${last_output}")
endforeach()

run(${EMULATOR} ${programs}/consumer.exe)
if(NOT last_output MATCHES "consumer: callback ran")
    message(FATAL_ERROR "consumer: ${last_output}")
endif()
message(STATUS "${last_output}")
