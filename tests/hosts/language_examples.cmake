# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The examples for hosts in other languages (examples/), run against this
# build's library by path: Python with ctypes, Node with koffi. Natively
# only, since the interpreters are the machine's own, and not under a
# sanitizer, whose runtime would have to be loaded into them first.
# Debian's python3, not one from the user's PATH (pyenv's, a virtualenv's):
# the interpreter that the test command installs.
set(QUARVEL_PYTHON3 /usr/bin/python3 CACHE FILEPATH "The Python 3 that runs the ctypes example")
find_program(QUARVEL_NODE NAMES node nodejs)
find_program(QUARVEL_NPM npm)

set(example_dir ${PROJECT_SOURCE_DIR}/examples)
add_test(NAME examples.python_ctypes
    COMMAND ${CMAKE_COMMAND}
        -DLANGUAGE=python
        -DINTERPRETER=${QUARVEL_PYTHON3}
        -DEXAMPLE=${example_dir}/python/delayed_callback.py
        -DLIBRARY=$<TARGET_FILE:quarvel>
        -DDELAY_MS=250
        -P ${CMAKE_CURRENT_LIST_DIR}/run_language_example.cmake)
add_test(NAME examples.node_koffi
    COMMAND ${CMAKE_COMMAND}
        -DLANGUAGE=node
        -DINTERPRETER=${QUARVEL_NODE}
        -DNPM=${QUARVEL_NPM}
        -DEXAMPLE=${example_dir}/node/delayed_callback.js
        -DPACKAGE_DIR=${example_dir}/node
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/node-example
        -DLIBRARY=$<TARGET_FILE:quarvel>
        -DDELAY_MS=250
        -P ${CMAKE_CURRENT_LIST_DIR}/run_language_example.cmake)
set_tests_properties(examples.python_ctypes examples.node_koffi PROPERTIES
    TIMEOUT 300 SKIP_REGULAR_EXPRESSION "SKIPPED: ")
