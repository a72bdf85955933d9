# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DHOST=... [-DEMULATOR=...] -P check_fast_fail.cmake
# Runs a host that must end at once, by fast fail, without printing: exit
# status 0xC0000409 (STATUS_STACK_BUFFER_OVERRUN, as Windows reports a fast
# fail), or, where the status is cut to 8 bits, its low byte.
execute_process(COMMAND ${EMULATOR} ${HOST}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit status ${rc}\nstdout:\n${out}\nstderr:\n${err}")
if(out MATCHES "came back")
    message(FATAL_ERROR "the check returned from a wrong cookie")
endif()
if(NOT rc MATCHES "^(3221226505|-1073740791|9)$")
    message(FATAL_ERROR "exit status ${rc}, not the fast fail's 0xC0000409")
endif()
message(STATUS "ended by fast fail")
