# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DPROGRAM=... [-DEXPECTED=file] [-DEMULATOR=command|argument...]
#       [-DCRLF=ON] -P run_program.cmake
# Runs the program (through the emulator, its words joined by '|'): it
# succeeds, and prints what EXPECTED holds if that file exists; with CRLF (a
# Windows program's stdout), its line ends read as '\n'.
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} failed (${rc}):\n${out}${err}")
endif()
if(CRLF)
    string(REPLACE "\r\n" "\n" out "${out}")
endif()
message(STATUS "${PROGRAM}: ${out}")
if(EXISTS "${EXPECTED}")
    file(READ ${EXPECTED} expected)
    if(NOT out STREQUAL expected)
        message(FATAL_ERROR "${PROGRAM} printed\n${out}\nwhere the document shows\n${expected}")
    endif()
endif()
