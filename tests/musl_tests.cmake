# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The musl build's tests. GoogleTest needs a C++ standard library, which
# Debian has not for musl, so C hosts built with musl-gcc carry the checks
# that the C++ suites make elsewhere; they run on this kernel with musl's
# loader. Each compares its standard output with tests/<host>.expected, byte
# for byte:
#   loader_host       the messages, a callback on another thread with its
#                     argument, a second start on one record, a delay never
#                     cut short, dlclose once the workers have ended
#   unload_host       dlclose while a worker still sleeps in the library
#   self_delete_host  callbacks that delete their own thread objects, each
#                     after its own delay
find_package(Threads REQUIRED)

set(quarvel_musl_hosts
    "host.load_by_path|loader_host|loads"
    "host.close_with_a_worker_pending|unload_host|loads"
    "host.callbacks_delete_their_own_objects|self_delete_host|links")
foreach(case IN LISTS quarvel_musl_hosts)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 test_name)
    list(GET case 1 host)
    list(GET case 2 how)
    add_executable(quarvel_${host} ${host}.c)
    target_include_directories(quarvel_${host} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/demo)
    target_link_libraries(quarvel_${host} PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
    if(how STREQUAL "links")
        target_link_libraries(quarvel_${host} PRIVATE quarvel::quarvel)
    else()
        add_dependencies(quarvel_${host} quarvel)
    endif()
    add_test(NAME ${test_name}
        COMMAND ${CMAKE_COMMAND}
            -DHOST=$<TARGET_FILE:quarvel_${host}>
            -DLIBRARY=$<$<STREQUAL:${how},loads>:$<TARGET_FILE:quarvel>>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/${host}.expected
            -P ${CMAKE_CURRENT_SOURCE_DIR}/compare_output.cmake)
endforeach()

# The callback's stack with the host's thread-local storage in every layout.
include(tls_hosts.cmake)

# The shipped binary: the four names, only musl's libc.so underneath (musl
# keeps threads and dlsym in it), hardened as elsewhere but for fortified
# calls, which musl's headers do not make.
foreach(check exports imports hardening)
    add_test(NAME binary.${check}
        COMMAND ${CMAKE_COMMAND}
            -DCHECK=${check}
            -DLIBRARY=$<TARGET_FILE:quarvel>
            -DFORMAT=elf
            -DREADELF=${CMAKE_READELF}
            -DC_LIBRARY=libc.so
            -DFORTIFIED=0
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_binary.cmake)
endforeach()
