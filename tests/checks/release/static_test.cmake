# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DFETCH_DIR=...
#       -DSOURCE_DIR=... -DLIBRARY=... -DLIBDIR=lib -DCONFIG=... -DGENERATOR=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DREADELF=... [-DPYTHON3=...] -P static_test.cmake
# A build asked for a static library (BUILD_SHARED_LIBS=OFF), as its users
# take it:
#   - the build made libquarvel.a and no shared object, and the archive
#     defines the four functions with default visibility and nothing else;
#   - installed, no shared object is there, and a user program links it
#     with find_package(quarvel) and with `pkg-config --static` into a
#     -static program; both run and need no libquarvel at run time;
#   - a parent project that sets BUILD_SHARED_LIBS=OFF and pulls quarvel in
#     with FetchContent gets the static library too.
include(${CMAKE_CURRENT_LIST_DIR}/../build_consumers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/exports.cmake)

file(REMOVE_RECURSE ${WORK_DIR})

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

# expect_no_quarvel_needed(program): nothing of quarvel is loaded at run time.
function(expect_no_quarvel_needed program)
    check_artifact(static-program elf ${READELF} ${program} ${ARGN})
endfunction()

# The build's own library.
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
expect_static_only(${library_dir} "the build")

# Every symbol the archive defines for others to link: the exported names
# only. The core's and the platform layer's own functions are hidden, so
# they cannot clash with a program's names once linked.
check_artifact(static-archive elf ${READELF} ${LIBRARY} ${QUARVEL_EXPORTS})

# Installed, as a user installs it.
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
expect_static_only(${prefix}/${LIBDIR} "the install")
file(STRINGS ${prefix}/${LIBDIR}/pkgconfig/quarvel.pc libs_private REGEX "^Libs.private:")
message(STATUS "quarvel.pc: ${libs_private}")
if(NOT libs_private MATCHES "-pthread")
    message(FATAL_ERROR "quarvel.pc: Libs.private lacks -pthread: ${libs_private}")
endif()

# With CMake: the package brings the threads library the archive needs.
set(consumers ${WORK_DIR}/consumers)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumers}/cmake -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build ${consumers}/cmake)
expect_no_quarvel_needed(${consumers}/cmake/consumer)
run(${consumers}/cmake/consumer)
message(STATUS "find_package consumer: ${last_output}")

# With pkg-config --static, a program linked -static: everything it needs
# comes from quarvel.pc.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --static --cflags --libs quarvel)
string(STRIP "${last_output}" flags)
message(STATUS "pkg-config --static --cflags --libs quarvel: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 -static ${CONSUMER_DIR}/consumer.c ${flags} -o ${consumers}/static-consumer)
expect_no_quarvel_needed(${consumers}/static-consumer static)
run(${consumers}/static-consumer)
message(STATUS "-static pkg-config consumer: ${last_output}")

# As a subproject of a parent that asks for static libraries.
set(fetch ${WORK_DIR}/fetch)
run(${CMAKE_COMMAND} -S ${FETCH_DIR} -B ${fetch} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DBUILD_SHARED_LIBS=OFF -DQUARVEL_SOURCE_DIR=${SOURCE_DIR})
run(${CMAKE_COMMAND} --build ${fetch})
expect_static_only(${fetch}/_deps/quarvel-build/lib "FetchContent with BUILD_SHARED_LIBS=OFF")
expect_no_quarvel_needed(${fetch}/consumer)
run(${fetch}/consumer)
message(STATUS "FetchContent consumer, BUILD_SHARED_LIBS=OFF: ${last_output}")
