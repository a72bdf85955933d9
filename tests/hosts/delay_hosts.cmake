# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The delay in the environments hosts give their threads (delay_host.c has
# the table): never early, and late by no more than scheduling and the timer
# slack, whatever the sandbox refuses, however many signals come and
# wherever the monotonic clock stands (a time namespace: root or user
# namespaces, else the cases skip). One test a case, named after it:
set(quarvel_delay_host_cases
    clock_nanosleep_refused_with_eperm
    clock_nanosleep_refused_with_enosys
    clock_nanosleep_refused_with_einval
    every_timed_wait_refused
    every_timed_wait_and_sched_yield_refused
    clock_nanosleep_refused_in_a_signal_storm
    every_timed_wait_refused_in_a_signal_storm
    signal_storm
    signal_every_ms_with_50ms_timer_slack
    deadline_past_2_31_s
    deadline_just_past_2_31_s
    clock_past_2_31_s
    clock_nanosleep_refused_with_the_clock_past_2_31_s
    longest_delay_with_the_clock_past_2_31_s
    clock_nanosleep_refused_by_the_c_library
    clock_nanosleep_refused_by_the_c_library_in_a_signal_storm
    every_sleep_refused_by_the_c_library
    every_sleep_refused_and_the_timed_wait_failing
    clock_unreadable
    clock_unreadable_with_a_signal_every_5_ms
    clock_unreadable_and_clock_nanosleep_refused
    clock_unreadable_and_every_sleep_refused)

add_executable(quarvel_delay_host ${CMAKE_CURRENT_LIST_DIR}/delay_host.c
    ${CMAKE_CURRENT_LIST_DIR}/worker_calls.c)
target_include_directories(quarvel_delay_host PRIVATE ${PROJECT_SOURCE_DIR}/demo)
target_link_libraries(quarvel_delay_host PRIVATE quarvel::quarvel Threads::Threads ${CMAKE_DL_LIBS})
# With 64-bit time where the library has it, so that the host can read the
# clock past 2^31 s itself.
if(TARGET quarvel_time_bits)
    target_link_libraries(quarvel_delay_host PRIVATE quarvel_time_bits)
endif()
if(QUARVEL_C_LIBRARY STREQUAL "musl")
    # musl-gcc searches musl's headers only, which have no <linux/...>: the
    # kernel's own (linux-libc-dev), which belong to no C library, from a
    # folder that holds them and nothing of glibc's.
    find_path(quarvel_kernel_asm asm/unistd.h
        PATHS /usr/include/${CMAKE_SYSTEM_PROCESSOR}-linux-gnu NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT quarvel_kernel_asm OR NOT EXISTS /usr/include/linux/seccomp.h)
        message(FATAL_ERROR "the kernel's headers are missing (Debian package linux-libc-dev)")
    endif()
    set(kernel_headers ${CMAKE_CURRENT_BINARY_DIR}/kernel-headers)
    file(MAKE_DIRECTORY ${kernel_headers})
    foreach(folder linux asm-generic)
        file(CREATE_LINK /usr/include/${folder} ${kernel_headers}/${folder} SYMBOLIC)
    endforeach()
    file(CREATE_LINK ${quarvel_kernel_asm}/asm ${kernel_headers}/asm SYMBOLIC)
    target_include_directories(quarvel_delay_host SYSTEM PRIVATE ${kernel_headers})
endif()

foreach(case IN LISTS quarvel_delay_host_cases)
    add_test(NAME host.delay_${case} COMMAND quarvel_delay_host ${case})
    set_tests_properties(host.delay_${case} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endforeach()
# The signal cases' bound on lateness is generous, but not for a machine
# busy with thousands of threads: never beside the thread loads; nor the
# clock cases, whose processor time tells a sleeping worker from a spinning
# one only while it can have a processor.
set_tests_properties(
    host.delay_clock_nanosleep_refused_in_a_signal_storm
    host.delay_every_timed_wait_refused_in_a_signal_storm
    host.delay_signal_storm
    host.delay_signal_every_ms_with_50ms_timer_slack
    host.delay_deadline_past_2_31_s
    host.delay_deadline_just_past_2_31_s
    host.delay_clock_past_2_31_s
    host.delay_clock_nanosleep_refused_with_the_clock_past_2_31_s
    host.delay_longest_delay_with_the_clock_past_2_31_s
    host.delay_clock_nanosleep_refused_by_the_c_library_in_a_signal_storm
    host.delay_clock_unreadable_with_a_signal_every_5_ms
    PROPERTIES RESOURCE_LOCK quarvel_thread_load)
