# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DHOST=... -DLIBRARY=... -DEXPECTED=file [-DEMULATOR=cmd|arg|...] [-DCRLF=ON]
#       -P compare_output.cmake
# Runs a host program and compares its standard output with a file, byte for
# byte; with CRLF, every line feed must come as CR LF (Windows text mode).
# Through a file: execute_process would turn CR LF into LF in a variable.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
get_filename_component(name ${HOST} NAME_WE)
set(output_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.stdout)
execute_process(COMMAND ${EMULATOR} ${HOST} ${LIBRARY}
    OUTPUT_FILE ${output_file} ERROR_VARIABLE errors RESULT_VARIABLE rc)
file(READ ${output_file} actual)
file(READ ${EXPECTED} expected)
if(CRLF)
    string(REPLACE "\n" "\r\n" expected "${expected}")
endif()
# Compared as hex: reading a file as text also drops the CRs.
file(READ ${output_file} actual_bytes HEX)
string(HEX "${expected}" expected_bytes)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "host exited with ${rc}\nstdout:\n${actual}\nstderr:\n${errors}")
endif()
if(NOT actual_bytes STREQUAL expected_bytes)
    message(FATAL_ERROR "standard output differs (CRLF=${CRLF})\n--- expected bytes\n${expected_bytes}\n--- actual bytes\n${actual_bytes}\n--- expected\n${expected}\n--- actual\n${actual}\n---\nstderr:\n${errors}")
endif()
message(STATUS "standard output as expected:\n${actual}")
