# cmake -DHOST=... -DLIBRARY=... -DEXPECTED=file [-DEMULATOR=...] [-DCRLF=ON]
#       -P compare_output.cmake
# Runs a host program and compares its standard output with a file, byte for
# byte; with CRLF, every line feed must come as CR LF (Windows text mode).
execute_process(COMMAND ${EMULATOR} ${HOST} ${LIBRARY}
    OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(CRLF)
    string(REPLACE "\n" "\r\n" expected "${expected}")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "host exited with ${rc}\nstdout:\n${actual}\nstderr:\n${errors}")
endif()
if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "standard output differs\n--- expected\n${expected}\n--- actual\n${actual}\n---\nstderr:\n${errors}")
endif()
message(STATUS "standard output as expected:\n${actual}")
