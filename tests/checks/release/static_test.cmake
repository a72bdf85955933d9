# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DLIBRARY=... -DREADELF=... [-DPYTHON3=...] -P static_test.cmake
# A build asked for a static library (BUILD_SHARED_LIBS=OFF): it made
# libquarvel.a and no shared object, and the archive defines the four
# functions with default visibility and nothing else. How its users take it
# (installed, with find_package and `pkg-config --static`, and as a
# subproject) is the consumers' table (tests/consumers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/exports.cmake)

# expect_static_only(dir what): dir holds libquarvel.a and no libquarvel.so*.
function(expect_static_only dir what)
    file(GLOB shared ${dir}/libquarvel.so*)
    if(shared)
        message(FATAL_ERROR "${what}: a static library was asked for, but a shared object was made: ${shared}")
    endif()
    if(NOT EXISTS ${dir}/libquarvel.a)
        message(FATAL_ERROR "${what}: no libquarvel.a in ${dir}")
    endif()
endfunction()

# check_artifact(command arguments...): artifact_check.py's command
# (artifacts/static.py), which says what it found wrong.
if(NOT PYTHON3)
    set(PYTHON3 /usr/bin/python3)
endif()
function(check_artifact command)
    execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../artifact_check.py ${command} ${ARGN}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${command} ${ARGN}: not what a static library's user must get (${rc})")
    endif()
endfunction()

# The build's own library.
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
expect_static_only(${library_dir} "the build")

# Every symbol the archive defines for others to link: the exported names
# only. The core's and the platform layer's own functions are hidden, so
# they cannot clash with a program's names once linked.
check_artifact(static-archive elf ${READELF} ${LIBRARY} ${QUARVEL_EXPORTS})
