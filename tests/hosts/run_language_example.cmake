# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DLANGUAGE=python|node -DINTERPRETER=... -DEXAMPLE=... -DLIBRARY=...
#       -DDELAY_MS=... [-DPACKAGE_LOCK=... -DNODE_MODULES=... -DNPM_FAILED_LOG=...
#       -DFETCH_KOFFI=... -DNPM=...]
#       -P run_language_example.cmake
# Runs one of the examples for hosts in other languages as a user would,
# with the library's path on its command line, and checks what it says: the
# callback began no earlier than its delay, and the work handed over from it
# was done. For Node, with the koffi that configure installed into
# NODE_MODULES.
set(debian_package_python python3)
set(debian_package_node nodejs)
if(NOT EXISTS "${INTERPRETER}")
    message(STATUS "SKIPPED: no ${LANGUAGE} interpreter (${INTERPRETER}; Debian package ${debian_package_${LANGUAGE}})")
    return()
endif()

# koffi as configure installed it into the build tree (QUARVEL_FETCH_KOFFI):
# nothing is fetched here, so the test runs offline, and without koffi it
# says why and how to get it.
if(LANGUAGE STREQUAL "node")
    set(how "configure with -DQUARVEL_FETCH_KOFFI=ON, with the network or with the koffi of ${PACKAGE_LOCK} in npm's cache")
    if(NOT EXISTS ${NODE_MODULES}/koffi/package.json)
        if(EXISTS ${NPM_FAILED_LOG})
            file(READ ${NPM_FAILED_LOG} log)
            string(REGEX MATCH "npm (ERR!|error) [^\n]*" first_error "${log}")
            message(STATUS "SKIPPED: koffi not installed: npm ci at configure time failed (${first_error}; all of it in ${NPM_FAILED_LOG}): ${how}")
        elseif(FETCH_KOFFI AND NOT NPM)
            message(STATUS "SKIPPED: koffi not installed: no npm to install it at configure time (Debian package npm)")
        else()
            message(STATUS "SKIPPED: koffi not installed in ${NODE_MODULES}: ${how}")
        endif()
        return()
    endif()
    # One from another package-lock.json is not the example's.
    file(SHA256 ${PACKAGE_LOCK} wanted)
    set(installed_lock ${NODE_MODULES}/.quarvel-package-lock.json)
    if(EXISTS ${installed_lock})
        file(SHA256 ${installed_lock} have)
    endif()
    if(NOT have STREQUAL wanted)
        message(FATAL_ERROR "the koffi in ${NODE_MODULES} is not from ${PACKAGE_LOCK} as it is now: configure again")
    endif()
    # Where require() finds it, the example staying where it is in the
    # source tree. Set here rather than through "cmake -E env", which would
    # report a signal as exit status 1.
    set(ENV{NODE_PATH} ${NODE_MODULES})
endif()

execute_process(COMMAND ${INTERPRETER} ${EXAMPLE} ${LIBRARY} ${DELAY_MS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(transcript "stdout:\n${out}stderr:\n${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${LANGUAGE} example failed (${rc}), its callback early, not run or crashed:\n${transcript}")
endif()
# Exit status 0 is not enough: a Node host whose event loop empties exits
# with 0 before its callback has run.
if(NOT out MATCHES "callback began ([0-9.]+) ms after the start \\(asked for ([0-9]+) ms\\)")
    message(FATAL_ERROR "the ${LANGUAGE} example did not say when its callback began:\n${transcript}")
endif()
set(waited_ms ${CMAKE_MATCH_1})
set(asked_ms ${CMAKE_MATCH_2})
if(NOT asked_ms EQUAL DELAY_MS)
    message(FATAL_ERROR "the ${LANGUAGE} example asked for ${asked_ms} ms, not ${DELAY_MS}:\n${transcript}")
endif()
if(waited_ms LESS DELAY_MS)
    message(FATAL_ERROR "the ${LANGUAGE} example's callback began early, after ${waited_ms} of ${DELAY_MS} ms:\n${transcript}")
endif()
if(LANGUAGE STREQUAL "python" AND NOT out MATCHES "callback ran on a thread of quarvel's own")
    message(FATAL_ERROR "the Python callback did not run on a worker of quarvel's:\n${transcript}")
endif()
if(NOT out MATCHES "work done ")
    message(FATAL_ERROR "the ${LANGUAGE} example did not do the work handed over from its callback:\n${transcript}")
endif()
message(STATUS "the ${LANGUAGE} example's callback began after ${waited_ms} ms, asked for ${DELAY_MS}:\n${out}")
