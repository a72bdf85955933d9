# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The examples for hosts in other languages (examples/), run against this
# build's library by path: Python with ctypes, Node with koffi, Java with
# JNA, LuaJIT woken by sem_post. Natively
# only, since the interpreters are the machine's own, and not under a
# sanitizer, whose runtime would have to be loaded into them first.
# Python is QUARVEL_PYTHON3, Debian's (tests/CMakeLists.txt).
find_program(QUARVEL_NODE NAMES node nodejs)
find_program(QUARVEL_NPM npm)
# Debian's JDK and JNA (default-jdk-headless, libjna-java): javac compiles
# the Java example when its test runs.
find_program(QUARVEL_JAVA java)
find_program(QUARVEL_JAVAC javac)
set(QUARVEL_JNA_JAR /usr/share/java/jna.jar CACHE FILEPATH "The JNA that the Java example runs with")
find_program(QUARVEL_LUAJIT luajit)

# koffi comes from the npm registry, so only when asked for, and only here:
# a test never reaches the network, and a packager's or a build farm's
# configure (offline, with no HOME worth the name) asks for nothing. Into
# the build tree, never into examples/node, whose untracked node_modules
# would be the contributor's to clean. The version is package-lock.json's;
# its install script is not run, as the compiled module comes in koffi's
# own per-platform package. Without koffi the test says how to get it.
option(QUARVEL_FETCH_KOFFI
    "At configure time, install the Node example's koffi from npm (network, or npm's cache) into the build tree"
    OFF)
set(example_dir ${PROJECT_SOURCE_DIR}/examples)
set(quarvel_node_example_dir ${PROJECT_BINARY_DIR}/examples/node)
set(quarvel_koffi_failed_log ${quarvel_node_example_dir}/npm-ci-failed.log)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${example_dir}/node/package-lock.json)

function(quarvel_install_koffi)
    set(dir ${quarvel_node_example_dir})
    set(installed_lock ${dir}/node_modules/.quarvel-package-lock.json)
    file(SHA256 ${example_dir}/node/package-lock.json wanted)
    if(EXISTS ${installed_lock})
        file(SHA256 ${installed_lock} have)
        if(have STREQUAL wanted)
            return()
        endif()
    endif()
    file(MAKE_DIRECTORY ${dir})
    file(REMOVE ${quarvel_koffi_failed_log})
    file(COPY ${example_dir}/node/package.json ${example_dir}/node/package-lock.json DESTINATION ${dir})
    message(STATUS "koffi: npm ci in ${dir}")
    # One quick retry: offline, npm's default retries would hold every
    # configure for over a minute before it says so.
    execute_process(COMMAND ${QUARVEL_NPM} ci --ignore-scripts --prefer-offline --no-audit --no-fund
            --fetch-retries=1 --fetch-retry-mintimeout=1000 --fetch-retry-maxtimeout=2000
        WORKING_DIRECTORY ${dir}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT EXISTS ${dir}/node_modules/koffi/package.json)
        file(WRITE ${quarvel_koffi_failed_log} "npm ci in ${dir} failed (${rc}):\n${out}${err}")
        message(WARNING "koffi: npm ci in ${dir} failed (${rc}), so examples.node_koffi will skip; "
            "its output is in ${quarvel_koffi_failed_log}")
        return()
    endif()
    configure_file(${example_dir}/node/package-lock.json ${installed_lock} COPYONLY)
    string(STRIP "${out}${err}" said)
    message(STATUS "koffi: ${said}")
endfunction()
if(QUARVEL_FETCH_KOFFI AND QUARVEL_NPM AND QUARVEL_NODE)
    quarvel_install_koffi()
endif()

# quarvel_add_language_example(NAME LANGUAGE INTERPRETER EXAMPLE DELAYS [-DVAR=VALUE...]):
# the example run against this build's library, its callbacks' lines
# checked by run_language_example.cmake for each delay (a list joined by
# commas); what else a language needs goes after.
function(quarvel_add_language_example name language interpreter example delays)
    add_test(NAME examples.${name}
        COMMAND ${CMAKE_COMMAND}
            -DLANGUAGE=${language}
            -DINTERPRETER=${interpreter}
            -DEXAMPLE=${example_dir}/${example}
            -DLIBRARY=$<TARGET_FILE:quarvel>
            -DDELAY_MS=${delays}
            ${ARGN}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_language_example.cmake)
    set_tests_properties(examples.${name} PROPERTIES TIMEOUT 300 SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endfunction()

quarvel_add_language_example(python_ctypes python "${QUARVEL_PYTHON3}"
    python/delayed_callback.py 250)
# The callbacks do their work on the workers themselves: compile, walk deep
# data, on the stack the library gives them.
quarvel_add_language_example(python_work_on_the_worker python "${QUARVEL_PYTHON3}"
    python/work_on_the_worker.py 0,50,200)
quarvel_add_language_example(java_jna java "${QUARVEL_JAVA}"
    java/DelayedCallback.java 0,50,200
    -DJAVAC=${QUARVEL_JAVAC}
    -DJNA_JAR=${QUARVEL_JNA_JAR}
    -DCLASSES_DIR=${PROJECT_BINARY_DIR}/examples/java/classes)
# LuaJIT runs no Lua code on a thread it did not make: its callback is
# libc's sem_post, which wakes the host's own thread.
quarvel_add_language_example(luajit_sem_post luajit "${QUARVEL_LUAJIT}"
    luajit/sem_post_wakeup.lua 0,50,200)
quarvel_add_language_example(node_koffi node "${QUARVEL_NODE}"
    node/delayed_callback.js 250
    -DPACKAGE_LOCK=${example_dir}/node/package-lock.json
    -DNODE_MODULES=${quarvel_node_example_dir}/node_modules
    -DNPM_FAILED_LOG=${quarvel_koffi_failed_log}
    -DFETCH_KOFFI=${QUARVEL_FETCH_KOFFI}
    -DNPM=${QUARVEL_NPM})
# The fragments of these examples that README.md and docs/other-languages.md
# show: each line must still be one of an example's.
add_test(NAME examples.fragments_in_docs
    COMMAND ${CMAKE_COMMAND}
        -DPYTHON=${QUARVEL_PYTHON3}
        -DEXAMPLES_DIR=${example_dir}
        -DDOCUMENTS=${PROJECT_SOURCE_DIR}/README.md,${PROJECT_SOURCE_DIR}/docs/other-languages.md
        -P ${PROJECT_SOURCE_DIR}/tests/checks/doc_fragments.cmake)
set_tests_properties(examples.fragments_in_docs PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
