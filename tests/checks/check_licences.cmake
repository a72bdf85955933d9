# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DREUSE=... -DSOURCE_DIR=... -P check_licences.cmake
# `reuse lint` on the checkout: every file carries its licence and copyright
# in an SPDX header, or is named in .reuse/dep5, and every licence named has
# its text in LICENSES/.
if(NOT REUSE)
    message(STATUS "SKIPPED: reuse not found (Debian package reuse)")
    return()
endif()
# reuse takes the files that git tracks or would track; without git it
# would read build trees as well.
if(NOT EXISTS ${SOURCE_DIR}/.git)
    message(STATUS "SKIPPED: ${SOURCE_DIR} is not a git checkout")
    return()
endif()
execute_process(COMMAND ${REUSE} --root ${SOURCE_DIR} lint
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "reuse lint (${rc}):\n${out}${err}")
endif()
string(REGEX MATCH "[^\n]*Congratulations[^\n]*" verdict "${out}")
message(STATUS "reuse lint: ${verdict}")
