# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DMODE=compare|update -DABIDW=... -DABIDIFF=... -DLIBRARY=...
#       -DHEADERS=... -DBASELINE=... -DSOURCE_DIR=... -P check_abi.cmake
# compare: the built library's ABI against the baseline in the repository,
#   as far as the public headers define it: the exported functions, their
#   types, their symbol versions, the SONAME. Any change fails with abidiff's
#   report.
# update: writes the baseline from the built library (for an intended change
#   of the interface; see docs/abi.md for the SONAME and the versions).
if(NOT ABIDW OR NOT ABIDIFF)
    message(STATUS "SKIPPED: abidw/abidiff not found (Debian package abigail-tools)")
    return()
endif()

if(MODE STREQUAL "update")
    execute_process(COMMAND ${ABIDW} --headers-dir ${HEADERS} --drop-private-types
            --drop-undefined-syms --no-corpus-path --no-comp-dir-path --no-show-locs
            --type-id-style hash --out-file ${BASELINE}.new ${LIBRARY}
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "abidw failed (${rc}):\n${err}")
    endif()
    # Source paths relative to the checkout, so that the file is the same
    # from every clone.
    file(READ ${BASELINE}.new abi)
    file(REMOVE ${BASELINE}.new)
    string(REPLACE "${SOURCE_DIR}/" "" abi "${abi}")
    file(WRITE ${BASELINE} "${abi}")
    message(STATUS "wrote ${BASELINE}")
elseif(MODE STREQUAL "compare")
    # An older libabigail (Debian 11 has 1.8) cannot read a newer format.
    file(STRINGS ${BASELINE} corpus LIMIT_COUNT 1 REGEX "<abi-corpus ")
    string(REGEX MATCH "version='([0-9.]+)'" _ "${corpus}")
    set(baseline_format ${CMAKE_MATCH_1})
    execute_process(COMMAND ${ABIDW} --abixml-version
        RESULT_VARIABLE rc OUTPUT_VARIABLE tool_format ERROR_QUIET)
    string(REGEX MATCH "[0-9]+\\.[0-9]+" tool_format "${tool_format}")
    if(NOT rc EQUAL 0 OR NOT tool_format OR tool_format VERSION_LESS baseline_format)
        message(STATUS "SKIPPED: this libabigail reads ABI format '${tool_format}', "
            "older than the baseline's ${baseline_format}")
        return()
    endif()
    # The baseline holds the public part only already (and abidiff 2.2
    # cannot take --headers-dir1 for an ABI file); the library is read with
    # the same headers.
    execute_process(COMMAND ${ABIDIFF} --headers-dir2 ${HEADERS}
            --drop-private-types --no-show-locs ${BASELINE} ${LIBRARY}
        RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR
            "the library's ABI differs from ${BASELINE} (abidiff ${rc}):\n${report}${err}\n"
            "If the change is intended, see docs/abi.md.")
    endif()
    message(STATUS "ABI as in ${BASELINE}")
else()
    message(FATAL_ERROR "MODE must be compare or update")
endif()
