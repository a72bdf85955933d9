# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DWORK_DIR=... -DSOURCE_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
#       -DTOOLCHAIN=... -DC_COMPILER=... -DNM=... -DOBJDUMP=... -DEMULATOR=...
#       [-DPYTHON3=...] -P windows_static_test.cmake
# mingw-w64 asked for a static library (BUILD_SHARED_LIBS=OFF), as its users
# take it: installed, libquarvel.a and no DLL or import library; the archive
# defines the four functions and otherwise only names of the quarvel::
# namespace; a user program links it with find_package(quarvel) and with
# `pkg-config --static` into a program that imports no quarvel.dll and runs.
include(${CMAKE_CURRENT_LIST_DIR}/../run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/exports.cmake)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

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

# expect_runs_without_dll(program): imports no quarvel.dll, and runs.
function(expect_runs_without_dll program)
    check_artifact(static-program pe ${OBJDUMP} ${program})
    run(${EMULATOR} ${program})
    if(NOT last_output MATCHES "callback ran")
        message(FATAL_ERROR "${program} printed: ${last_output}")
    endif()
    message(STATUS "${program}: ${last_output}")
endfunction()

set(consumers ${WORK_DIR}/consumers)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumers}/cmake -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dquarvel_DIR=${prefix}/lib/cmake/quarvel
    # Self-contained under Wine: the program's nanosleep is winpthread's.
    -DCMAKE_EXE_LINKER_FLAGS=-static)
run(${CMAKE_COMMAND} --build ${consumers}/cmake)
expect_runs_without_dll(${consumers}/cmake/consumer.exe)

find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --static --cflags --libs quarvel)
string(STRIP "${last_output}" flags)
message(STATUS "pkg-config --static --cflags --libs quarvel: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 -static ${CONSUMER_DIR}/consumer.c ${flags} -o ${consumers}/pkg-config-consumer.exe)
expect_runs_without_dll(${consumers}/pkg-config-consumer.exe)
