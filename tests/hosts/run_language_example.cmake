# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DLANGUAGE=python|node -DINTERPRETER=... -DEXAMPLE=... -DLIBRARY=...
#       -DDELAY_MS=... [-DNPM=... -DPACKAGE_DIR=... -DWORK_DIR=...]
#       -P run_language_example.cmake
# Runs one of the examples for hosts in other languages as a user would,
# with the library's path on its command line, and checks what it says: the
# callback began no earlier than its delay, and the work handed over from it
# was done. For Node, npm first installs the example's koffi, the version in
# its package-lock.json, into WORK_DIR.
set(debian_package_python python3)
set(debian_package_node nodejs)
if(NOT EXISTS "${INTERPRETER}")
    message(STATUS "SKIPPED: no ${LANGUAGE} interpreter (${INTERPRETER}; Debian package ${debian_package_${LANGUAGE}})")
    return()
endif()

# The example's koffi from the npm registry (or npm's cache, once it has
# been fetched), as package-lock.json pins it. Its install script is not
# run: the compiled module comes in koffi's own per-platform package.
function(install_koffi)
    file(MAKE_DIRECTORY ${WORK_DIR})
    set(installed_lock ${WORK_DIR}/node_modules/.quarvel-package-lock.json)
    file(SHA256 ${PACKAGE_DIR}/package-lock.json wanted)
    if(EXISTS ${installed_lock})
        file(SHA256 ${installed_lock} have)
        if(have STREQUAL wanted)
            message(STATUS "koffi: installed in ${WORK_DIR} from this package-lock.json")
            return()
        endif()
    endif()
    file(COPY ${PACKAGE_DIR}/package.json ${PACKAGE_DIR}/package-lock.json DESTINATION ${WORK_DIR})
    execute_process(COMMAND ${NPM} ci --ignore-scripts --prefer-offline --no-audit --no-fund
        WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/node_modules/koffi/package.json)
        message(FATAL_ERROR "npm ci in ${WORK_DIR} (koffi from package-lock.json) failed (${rc}):\n${out}${err}")
    endif()
    configure_file(${PACKAGE_DIR}/package-lock.json ${installed_lock} COPYONLY)
    message(STATUS "koffi: npm ci in ${WORK_DIR}: ${out}")
endfunction()

if(LANGUAGE STREQUAL "node")
    if(NOT NPM)
        message(STATUS "SKIPPED: no npm, which installs the example's koffi (Debian package npm)")
        return()
    endif()
    install_koffi()
    # Where require() finds the koffi just installed, the example staying
    # where it is in the source tree. Set here rather than through
    # "cmake -E env", which would report a signal as exit status 1.
    set(ENV{NODE_PATH} ${WORK_DIR}/node_modules)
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
