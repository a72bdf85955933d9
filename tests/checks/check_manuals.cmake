# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DMANDOC=... -DMAN_DIR=... -P check_manuals.cmake
# Lints every manual page with mandoc down to its style messages, in their
# own folder, where mandoc looks for the pages that they refer to. Any
# message fails, except references to other projects' pages (whatever this
# machine has installed); every quarvel page referred to must be there.
if(NOT MANDOC)
    message(STATUS "SKIPPED: mandoc not found (Debian package mandoc)")
    return()
endif()
file(GLOB pages RELATIVE ${MAN_DIR} ${MAN_DIR}/*.3)
if(NOT pages)
    message(FATAL_ERROR "no manual pages in ${MAN_DIR}")
endif()

execute_process(COMMAND ${MANDOC} -Tlint -Wstyle ${pages} WORKING_DIRECTORY ${MAN_DIR}
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\n" ";" lines "${out}${err}")
set(reports)
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "mandoc\\.db")
        continue()
    endif()
    if(line MATCHES "referenced manual not found: Xr " AND NOT line MATCHES "Xr quarvel")
        continue()
    endif()
    list(APPEND reports "${line}")
endforeach()
list(LENGTH pages count)
if(reports)
    string(REPLACE ";" "\n" reports "${reports}")
    message(FATAL_ERROR "mandoc -Tlint:\n${reports}")
endif()
message(STATUS "mandoc -Tlint -Wstyle: ${count} pages, nothing to report")
