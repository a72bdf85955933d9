# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DPROGRAM=... [-DEXPECTED=file] -P run_program.cmake
# Runs the program: it succeeds, and prints what EXPECTED holds if that
# file exists.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed (${rc}):\n${out}${err}")
endif()
message(STATUS "${PROGRAM}: ${out}")
if(EXISTS "${EXPECTED}")
    file(READ ${EXPECTED} expected)
    if(NOT out STREQUAL expected)
        message(FATAL_ERROR "${PROGRAM} printed\n${out}\nwhere the document shows\n${expected}")
    endif()
endif()
