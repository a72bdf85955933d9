# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The musl build's stand-ins for the GoogleTest suites. GoogleTest needs a
# C++ standard library, which Debian has not for musl, so C hosts built with
# musl-gcc carry the checks that the C++ suites make elsewhere; they run on
# this kernel with musl's loader. Each compares its standard output with
# tests/hosts/<host>.expected, byte for byte:
#   self_delete_host  callbacks that delete their own thread objects, each
#                     after its own delay
#   host_patterns_host  rounds of starts that leave no thread or address
#                     space behind, however the callback leaves (returning,
#                     pthread_exit, cancelling itself); a periodic timer of
#                     one-shot starts beside self-deleting callbacks
# The C hosts that every Linux build runs (tests/CMakeLists.txt) run here
# too: loader_host (the messages, a callback on another thread with its
# argument, a second start on one record, a delay never cut short, dlclose
# once the workers have ended), unload_host (dlclose while a worker still
# sleeps in the library), and those of tls_hosts.cmake and delay_hosts.cmake.

# A C host linked with the library, its output compared as above.
function(quarvel_add_linked_host test_name host)
    add_executable(quarvel_${host} hosts/${host}.c)
    target_include_directories(quarvel_${host} PRIVATE ${PROJECT_SOURCE_DIR}/demo)
    target_link_libraries(quarvel_${host} PRIVATE quarvel::quarvel Threads::Threads)
    add_test(NAME ${test_name}
        COMMAND ${CMAKE_COMMAND}
            -DHOST=$<TARGET_FILE:quarvel_${host}>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/hosts/${host}.expected
            -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/compare_output.cmake)
endfunction()
quarvel_add_linked_host(host.callbacks_delete_their_own_objects self_delete_host)
quarvel_add_linked_host(host.starts_give_back_what_they_took host_patterns_host)

# The binary checks (in CMakeLists.txt) expect only musl's libc.so
# underneath (musl keeps threads and dlsym in it) and no fortified calls,
# which musl's headers do not make.
