# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DLIBRARY=... -DREADELF=... -P static_test.cmake
# A build asked for a static library (BUILD_SHARED_LIBS=OFF): it made
# libquarvel.a and no shared object, and the archive defines the four
# functions with default visibility and nothing else. How its users take it
# (installed, with find_package and `pkg-config --static`, and as a
# subproject) is the consumers' table (tests/consumers.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../run.cmake)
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

# The build's own library.
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
expect_static_only(${library_dir} "the build")

# Every symbol the archive defines for others to link: the exported names
# only. The core's and the platform layer's own functions are hidden, so
# they cannot clash with a program's names once linked.
run(${READELF} -sW ${LIBRARY})
string(REGEX MATCHALL "[^\n]+" symbol_lines "${last_output}")
set(visible)
foreach(line IN LISTS symbol_lines)
    # Num: Value Size Type Bind Vis Ndx Name
    if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +(GLOBAL|WEAK) +DEFAULT +[0-9]+ ([^ ]+)$")
        list(APPEND visible ${CMAKE_MATCH_2})
    endif()
endforeach()
list(SORT visible)
set(wanted ${QUARVEL_EXPORTS})
list(SORT wanted)
if(NOT visible STREQUAL wanted)
    message(FATAL_ERROR "libquarvel.a defines for its programs:\n  ${visible}\nwanted:\n  ${wanted}")
endif()
message(STATUS "libquarvel.a defines: ${visible}")
