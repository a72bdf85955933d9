# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DPROGRAM=... -DLIBRARY=quarvel.dll -DDIR=... [-DEMULATOR=...] [-DARGS=a;b]
#       -P run_drop_in.cmake
# Runs a test program of another build against this build's DLL: both are
# copied into a folder of their own, where Windows finds the DLL first, and
# the program's exit status is the result.
if(NOT EXISTS ${PROGRAM})
    message(FATAL_ERROR "${PROGRAM} is missing: build the mingw-w64 preset of this architecture first (scripts/test.sh runs it before this one)")
endif()
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
file(COPY ${PROGRAM} ${LIBRARY} DESTINATION ${DIR})
get_filename_component(program_name ${PROGRAM} NAME)
execute_process(COMMAND ${EMULATOR} ${DIR}/${program_name} ${ARGS}
    WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program_name} against ${LIBRARY}: exit status ${rc}")
endif()
