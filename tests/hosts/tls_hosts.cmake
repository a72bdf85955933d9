# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Hosts whose thread-local storage glibc carves out of every thread's stack,
# or could be thought to: the callback's stack must neither shrink nor grow
# with it. One case a line:
#   test name | how the host is built (tls_host.c's macros) | environment | dlopens the plug-in
set(quarvel_tls_host_cases
    "0_bytes_of_tls|HOST_TLS_BYTES=0||"
    "1_byte_of_tls|HOST_TLS_BYTES=1||"
    "30000_bytes_of_tls|HOST_TLS_BYTES=30000||"
    "300000_bytes_of_tls|HOST_TLS_BYTES=300000||"
    # One variable with a strong alignment, to which glibc rounds the stack
    # size down and the TLS block up.
    "16384_byte_aligned_tls|HOST_TLS_BYTES=64,HOST_TLS_ALIGN=16384||"
    "65536_byte_aligned_tls|HOST_TLS_BYTES=64,HOST_TLS_ALIGN=65536||"
    # The static TLS surplus that hosts raise when dlopen'ed initial-exec
    # modules find no room ("cannot allocate memory in static TLS block").
    "static_tls_surplus_of_32768|HOST_TLS_BYTES=0|GLIBC_TUNABLES=glibc.rtld.optional_static_tls=32768|"
    "static_tls_surplus_of_65536|HOST_TLS_BYTES=0|GLIBC_TUNABLES=glibc.rtld.optional_static_tls=65536|"
    # A plug-in with large dynamic TLS, loaded before the first start.
    "64MiB_of_dynamic_tls_loaded|HOST_TLS_BYTES=0||plugin"
    # Without glibc's own figure the request falls short of a large
    # surplus, and pthread_create refuses it: the default stack instead.
    # (A surplus above the 1 MiB of room, which absorbs a smaller one.)
    "a_refused_stack_size|HOST_TLS_BYTES=0,HOST_HIDES_GLIBC_FIGURE|GLIBC_TUNABLES=glibc.rtld.optional_static_tls=2097152|")

add_library(quarvel_tls_plugin MODULE ${CMAKE_CURRENT_LIST_DIR}/tls_module.c)

# musl maps TLS and its own needs besides the size asked for, so there a
# worker's stack is the request and its rounding, and never 64 KiB more.
# A sanitizer's runtime brings static TLS of its own, carved from every
# stack under glibc (ThreadSanitizer's is about 860 KB).
set(outsized_stack)
if(QUARVEL_C_LIBRARY STREQUAL "musl")
    set(outsized_stack OUTSIZED_STACK=1114112)
elseif(QUARVEL_SANITIZED)
    set(outsized_stack OUTSIZED_STACK=4194304)
endif()

foreach(case IN LISTS quarvel_tls_host_cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 definitions)
    list(GET case 2 environment)
    list(GET case 3 plugin)
    string(REPLACE "," ";" definitions "${definitions}")
    string(REGEX REPLACE "HOST_(TLS_BYTES=)?" "" host "${definitions}")
    string(MAKE_C_IDENTIFIER "quarvel_tls_host_${host}" host)
    string(TOLOWER ${host} host)
    if(NOT TARGET ${host})
        add_executable(${host} ${CMAKE_CURRENT_LIST_DIR}/tls_host.c)
        target_compile_definitions(${host} PRIVATE ${definitions} ${outsized_stack})
        target_link_libraries(${host} PRIVATE quarvel::quarvel ${CMAKE_DL_LIBS} Threads::Threads)
        if(definitions MATCHES "HOST_HIDES_GLIBC_FIGURE")
            # Its stand-in must be seen by the library's lookup.
            set_target_properties(${host} PROPERTIES ENABLE_EXPORTS ON)
        endif()
    endif()
    set(arguments)
    if(plugin)
        set(arguments $<TARGET_FILE:quarvel_tls_plugin>)
    endif()
    if(environment MATCHES "optional_static_tls=2097152")
        if(CMAKE_CROSSCOMPILING_EMULATOR)
            quarvel_add_skipped_test(host.callback_stack_with_${name}
                "qemu-user refuses every new thread, whatever its stack size, once the static TLS surplus is this large")
            continue()
        elseif(CMAKE_C_FLAGS MATCHES "sanitize=thread")
            quarvel_add_skipped_test(host.callback_stack_with_${name}
                "ThreadSanitizer raises a stack size that glibc would refuse to its TLS and 128 KiB, so no size is refused")
            continue()
        endif()
    endif()
    add_test(NAME host.callback_stack_with_${name} COMMAND ${host} ${arguments})
    if(environment)
        set_tests_properties(host.callback_stack_with_${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
endforeach()

# The first start in fork children of a process whose threads keep the
# dynamic loader busy, loading and unloading the plug-in above.
add_executable(quarvel_fork_host ${CMAKE_CURRENT_LIST_DIR}/fork_host.c)
target_link_libraries(quarvel_fork_host PRIVATE quarvel::quarvel ${CMAKE_DL_LIBS} Threads::Threads)
if(CMAKE_CROSSCOMPILING_EMULATOR)
    quarvel_add_skipped_test(host.first_start_in_a_fork_child_while_the_loader_is_busy
        "qemu-user aborts in its own code when a child forked from a threaded process starts a thread")
elseif(CMAKE_C_FLAGS MATCHES "sanitize=address")
    quarvel_add_skipped_test(host.first_start_in_a_fork_child_while_the_loader_is_busy
        "AddressSanitizer's allocator can be left locked by the fork: a child's new thread then waits for ever in the sanitizer's own thread start (seen in its calloc)")
else()
    add_test(NAME host.first_start_in_a_fork_child_while_the_loader_is_busy
        COMMAND quarvel_fork_host $<TARGET_FILE:quarvel_tls_plugin>)
    # ThreadSanitizer ends a child of a threaded process that starts a
    # thread, unless told to carry on.
    set_tests_properties(host.first_start_in_a_fork_child_while_the_loader_is_busy PROPERTIES
        ENVIRONMENT TSAN_OPTIONS=die_after_fork=0)
endif()
