# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# run(command...): runs it, fails the test with its output when it fails;
# its standard output is left in last_output.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()
