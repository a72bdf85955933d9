# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# What the binary checks share: the names a library exports and their
# version nodes (from the one list, cmake/exports.cmake), and small steps
# that fail with what they found.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exports.cmake)
set(expected_exports ${QUARVEL_EXPORTS})

function(run_tool out)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}): ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_list what actual expected)
    list(SORT actual)
    list(SORT expected)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${what}:\n  found:    ${actual}\n  expected: ${expected}")
    endif()
    message(STATUS "${what}: ${actual}")
endfunction()

function(expect_match what text regex)
    if(NOT text MATCHES "${regex}")
        message(FATAL_ERROR "${what}: not found (${regex})")
    endif()
    message(STATUS "${what}: yes")
endfunction()

function(expect_no_match what text regex)
    if(text MATCHES "${regex}")
        message(FATAL_ERROR "${what}: found ${CMAKE_MATCH_0}")
    endif()
    message(STATUS "${what}: no")
endfunction()
