# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DWORK_DIR=... -DSOURCE_DIR=... -DCONSUMER_DIR=... -DGENERATOR=...
#       -DTOOLCHAIN=... -DC_COMPILER=... -DNM=... -DOBJDUMP=... -DEMULATOR=...
#       -P windows_static_test.cmake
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
run(${NM} -g --defined-only ${prefix}/lib/libquarvel.a)
string(REGEX MATCHALL "[0-9a-f]+ [A-Z] [^\n]+" definitions "${last_output}")
set(plain)
foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Z] " "" symbol "${definition}")
    # (32-bit names carry a leading underscore; .refptr entries are the
    # compiler's stand-ins for the library's own names.)
    string(REGEX REPLACE "^_([a-z])" "\\1" symbol "${symbol}")
    if(NOT symbol MATCHES "^(__?ZN7quarvel|\\.refptr\\.__?ZN7quarvel)")
        list(APPEND plain ${symbol})
    endif()
endforeach()
list(SORT plain)
list(REMOVE_DUPLICATES plain)
set(wanted ${QUARVEL_EXPORTS})
list(SORT wanted)
if(NOT plain STREQUAL wanted)
    message(FATAL_ERROR "libquarvel.a defines\n  ${plain}\nbesides its own C++ names; wanted\n  ${wanted}")
endif()
message(STATUS "libquarvel.a defines ${plain} and C++ names of quarvel::")

# expect_runs_without_dll(program): imports no quarvel.dll, and runs.
function(expect_runs_without_dll program)
    run(${OBJDUMP} -p ${program})
    if(last_output MATCHES "DLL Name: quarvel")
        message(FATAL_ERROR "${program} imports quarvel.dll")
    endif()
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
