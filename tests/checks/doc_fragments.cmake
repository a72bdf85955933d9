# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DPYTHON=... -DEXAMPLES_DIR=... -DDOCUMENTS=a.md,b.md -P doc_fragments.cmake
# The code that the documents show for other languages is the examples'
# own (check_doc_fragments.py, beside this file).
if(NOT EXISTS "${PYTHON}")
    message(STATUS "SKIPPED: no python interpreter (${PYTHON}; Debian package python3)")
    return()
endif()
string(REPLACE "," ";" documents "${DOCUMENTS}")
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_doc_fragments.py ${EXAMPLES_DIR} ${documents}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${out}${err}")
endif()
message(STATUS "${out}")
