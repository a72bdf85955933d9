# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DLANGUAGE=python|node|java|luajit -DINTERPRETER=... -DEXAMPLE=... -DLIBRARY=...
#       -DDELAY_MS=D[,D...] [-DPACKAGE_LOCK=... -DNODE_MODULES=... -DNPM_FAILED_LOG=...
#       -DFETCH_KOFFI=... -DNPM=...] [-DJAVAC=... -DJNA_JAR=... -DCLASSES_DIR=...]
#       -P run_language_example.cmake
# Runs one of the examples for hosts in other languages as a user would,
# with the library's path and the delays on its command line, and checks
# what it says: each callback began no earlier than its delay, and the work
# handed over from it, or done in it, was done. For Node, with the koffi
# that configure installed into NODE_MODULES; for Java, compiled first.
set(debian_package_python python3)
set(debian_package_node nodejs)
set(debian_package_java default-jdk-headless)
set(debian_package_luajit luajit)
if(NOT EXISTS "${INTERPRETER}")
    message(STATUS "SKIPPED: no ${LANGUAGE} interpreter (${INTERPRETER}; Debian package ${debian_package_${LANGUAGE}})")
    return()
endif()
if(LANGUAGE STREQUAL "java")
    if(NOT EXISTS "${JAVAC}")
        message(STATUS "SKIPPED: no Java compiler (${JAVAC}; Debian package default-jdk-headless)")
        return()
    endif()
    if(NOT EXISTS "${JNA_JAR}")
        message(STATUS "SKIPPED: no JNA (${JNA_JAR}; Debian package libjna-java)")
        return()
    endif()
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

# Debian's javac compiles the Java example here, into the build tree, each
# run: a second or so, and never a class file from an older source.
if(LANGUAGE STREQUAL "java")
    execute_process(COMMAND ${JAVAC} -cp ${JNA_JAR} -d ${CLASSES_DIR} ${EXAMPLE}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "javac ${EXAMPLE} failed (${rc}):\n${out}${err}")
    endif()
    get_filename_component(class ${EXAMPLE} NAME_WE)
    set(command ${INTERPRETER} -cp ${JNA_JAR}:${CLASSES_DIR} ${class})
else()
    set(command ${INTERPRETER} ${EXAMPLE})
endif()
# Bytecode cached beside an example would land in the source tree.
set(ENV{PYTHONDONTWRITEBYTECODE} 1)

# One thread object per delay, "0,50,200"; each example prints a line per
# delay, in that order.
string(REPLACE "," ";" delays "${DELAY_MS}")
execute_process(COMMAND ${command} ${LIBRARY} ${delays}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(transcript "stdout:\n${out}stderr:\n${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${LANGUAGE} example failed (${rc}), its callback early, not run or crashed:\n${transcript}")
endif()
# Exit status 0 is not enough: a Node host whose event loop empties exits
# with 0 before its callback has run. A host woken by a C library function
# as its callback sees the moment it was woken, which is no earlier than
# the callback.
set(began_line "(callback began|host woken) (-?[0-9.]+) ms after the start \\(asked for ([0-9]+) ms\\)")
string(REGEX MATCHALL "${began_line}" began_lines "${out}")
list(LENGTH delays wanted)
list(LENGTH began_lines said)
if(NOT said EQUAL wanted)
    message(FATAL_ERROR "the ${LANGUAGE} example said when ${said} of its ${wanted} callbacks began:\n${transcript}")
endif()
foreach(delay_ms line IN ZIP_LISTS delays began_lines)
    string(REGEX MATCH "${began_line}" line "${line}")
    set(waited_ms ${CMAKE_MATCH_2})
    set(asked_ms ${CMAKE_MATCH_3})
    if(NOT asked_ms EQUAL delay_ms)
        message(FATAL_ERROR "the ${LANGUAGE} example asked for ${asked_ms} ms, not ${delay_ms}:\n${transcript}")
    endif()
    if(waited_ms LESS delay_ms)
        message(FATAL_ERROR "the ${LANGUAGE} example's callback began early, after ${waited_ms} of ${delay_ms} ms:\n${transcript}")
    endif()
endforeach()
# Hosts whose own code runs on the worker say where it ran, once a callback.
if(LANGUAGE MATCHES "^(python|java)$")
    string(REGEX MATCHALL "callback ran on a thread of quarvel's own" on_workers "${out}")
    list(LENGTH on_workers on_workers)
    if(NOT on_workers EQUAL wanted)
        message(FATAL_ERROR "${on_workers} of the ${wanted} ${LANGUAGE} callbacks ran on a worker of quarvel's:\n${transcript}")
    endif()
endif()
if(NOT out MATCHES "work done ")
    message(FATAL_ERROR "the ${LANGUAGE} example did not do the work handed over from its callback:\n${transcript}")
endif()
message(STATUS "the ${LANGUAGE} example's callbacks began as asked (${DELAY_MS} ms):\n${out}")
