# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Hosts whose thread-local storage glibc carves out of every thread's stack,
# or could be thought to: the callback's stack must neither shrink nor grow
# with it. One case a line:
#   test name | the host's TLS bytes | their alignment | environment | dlopens the plug-in
set(quarvel_tls_host_cases
    "0_bytes_of_tls|0|||"
    "30000_bytes_of_tls|30000|||"
    "300000_bytes_of_tls|300000|||"
    # One variable with a strong alignment, to which glibc rounds the stack
    # size down and the TLS block up.
    "16384_byte_aligned_tls|64|16384||"
    "65536_byte_aligned_tls|64|65536||"
    # The static TLS surplus that hosts raise when dlopen'ed initial-exec
    # modules find no room ("cannot allocate memory in static TLS block").
    "static_tls_surplus_of_32768|0||GLIBC_TUNABLES=glibc.rtld.optional_static_tls=32768|"
    "static_tls_surplus_of_65536|0||GLIBC_TUNABLES=glibc.rtld.optional_static_tls=65536|"
    # A plug-in with large dynamic TLS, loaded before the first start.
    "64MiB_of_dynamic_tls_loaded|0|||plugin")

add_library(quarvel_tls_plugin MODULE tls_module.c)

# musl maps TLS and its own needs besides the size asked for, so there a
# worker's stack is the request and its rounding, and never twice as large.
set(outsized_stack)
if(QUARVEL_C_LIBRARY STREQUAL "musl")
    set(outsized_stack OUTSIZED_STACK=65536)
endif()

foreach(case IN LISTS quarvel_tls_host_cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 tls_bytes)
    list(GET case 2 tls_align)
    list(GET case 3 environment)
    list(GET case 4 plugin)
    set(host quarvel_tls_host_${tls_bytes})
    if(tls_align)
        string(APPEND host _aligned_${tls_align})
    endif()
    if(NOT TARGET ${host})
        add_executable(${host} tls_host.c)
        target_compile_definitions(${host} PRIVATE HOST_TLS_BYTES=${tls_bytes}
            $<$<BOOL:${tls_align}>:HOST_TLS_ALIGN=${tls_align}> ${outsized_stack})
        target_link_libraries(${host} PRIVATE quarvel::quarvel ${CMAKE_DL_LIBS} Threads::Threads)
    endif()
    set(arguments)
    if(plugin)
        set(arguments $<TARGET_FILE:quarvel_tls_plugin>)
    endif()
    add_test(NAME host.callback_stack_with_${name} COMMAND ${host} ${arguments})
    if(environment)
        set_tests_properties(host.callback_stack_with_${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
endforeach()
