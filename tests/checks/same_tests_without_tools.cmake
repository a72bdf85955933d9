# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -DBUILD_TYPE=... -DCTEST=... -P same_tests_without_tools.cmake
# A machine without the optional tools and libraries lists the same tests
# as one with all of them, and those that need a missing one skip, saying
# why. The project is configured twice, as this machine has it and with the
# tools taken away (an empty cache entry, which find_program leaves alone,
# GoogleTest's sources moved out of reach and the packages of GoogleTest and
# Google Benchmark disabled); the two `ctest -N` lists must be equal (each
# GoogleTest suite is <program>_NOT_BUILT in both: its cases are listed once
# it is built), and the tests that need what was taken away, run in the
# second tree, must all skip.
cmake_policy(VERSION 3.18)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
set(hidden QUARVEL_VALGRIND QUARVEL_STRACE QUARVEL_ABIDW QUARVEL_ABIDIFF QUARVEL_MANDOC
    QUARVEL_REUSE QUARVEL_NODE QUARVEL_NPM QUARVEL_PYTHON3 QUARVEL_JAVA QUARVEL_JAVAC QUARVEL_JNA_JAR
    QUARVEL_LUAJIT QUARVEL_DPKG_SHLIBDEPS QUARVEL_DPKG_GENSYMBOLS QUARVEL_DPKG_ARCHITECTURE QUARVEL_LINTIAN
    QUARVEL_FILE)
set(needing_them "^(memcheck\\.|syscalls\\.|bench\\.|binary\\.abi$|manuals\\.lint$|licence\\.|examples\\.|matrix\\.|package\\.debian|.*_NOT_BUILT$)")

set(without_tools -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DQUARVEL_GTEST_SOURCE_DIR=${WORK_DIR}/no-googletest)
foreach(variable IN LISTS hidden)
    list(APPEND without_tools -D${variable}=)
endforeach()

# tests(TREE VARIABLE [ARGUMENTS...]): configures TREE, and lists its tests.
function(tests tree variable)
    file(REMOVE_RECURSE ${WORK_DIR}/${tree})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${tree} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DQUARVEL_BUILD_BENCHMARKS=ON ${ARGN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "configuring ${tree} failed (${rc}):\n${out}\n${err}")
    endif()
    # The programs are not built: CTest lists each GoogleTest program as
    # <program>_NOT_BUILT, the same in both trees.
    execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${WORK_DIR}/${tree}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
    string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${out}")
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
        list(APPEND names "${name}")
    endforeach()
    list(SORT names)
    set(${variable} ${names} PARENT_SCOPE)
endfunction()

list(JOIN hidden ", " hidden_list)
tests(with with_names)
tests(without without_names ${without_tools})
list(LENGTH with_names count)
if(count EQUAL 0)
    message(FATAL_ERROR "ctest -N listed no tests")
endif()
if(NOT with_names STREQUAL without_names)
    list_difference(only_with "${with_names}" "${without_names}")
    list_difference(only_without "${without_names}" "${with_names}")
    message(FATAL_ERROR "without ${hidden_list}, GoogleTest and Google Benchmark, the tests listed differ:\n"
        "  only with them: ${only_with}\n  only without them: ${only_without}")
endif()
message(STATUS "${count} tests listed, with and without ${hidden_list}, GoogleTest and Google Benchmark")

# Those that need the tools, run without them: each skips, none fails.
set(needing)
foreach(name IN LISTS without_names)
    if(name MATCHES "${needing_them}")
        list(APPEND needing ${name})
    endif()
endforeach()
if(NOT needing)
    message(FATAL_ERROR "no test matches ${needing_them}")
endif()
execute_process(COMMAND ${CTEST} -V -R "${needing_them}" WORKING_DIRECTORY ${WORK_DIR}/without
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
foreach(name IN LISTS needing)
    string(REPLACE "." "\\." pattern "${name}")
    if(NOT out MATCHES "Test +#[0-9]+: ${pattern} \\.+\\*+Skipped")
        message(FATAL_ERROR "${name} did not skip without its tool (ctest ${rc}):\n${out}\n${err}")
    endif()
endforeach()
# (CTest -V starts each line a test prints with its number.)
string(REGEX MATCHALL "\n[0-9]+: (-- )?SKIPPED: [^\n]+" reasons "${out}")
string(REGEX REPLACE "\n[0-9]+: (-- )?" "" reasons "${reasons}")
list(REMOVE_DUPLICATES reasons)
list(JOIN reasons "\n  " reasons)
list(JOIN needing ", " needing)
message(STATUS "without them, ${needing} skip:\n  ${reasons}")
