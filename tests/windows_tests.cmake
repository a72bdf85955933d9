# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Tests of Windows programs run under Wine, all in one prefix with one
# wineserver kept alive for the whole run. The presets share one prefix
# between all Windows builds, so that it is made only once; another build
# may name its own.
set(QUARVEL_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")

if(CMAKE_CROSSCOMPILING AND WIN32)
    add_test(NAME wine.start
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session start ${QUARVEL_WINEPREFIX})
    add_test(NAME wine.stop
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session stop ${QUARVEL_WINEPREFIX})
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# add_test() plus, for Windows programs, the Wine prefix and session.
function(quarvel_add_test)
    cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
    if(CMAKE_CROSSCOMPILING AND WIN32)
        set_tests_properties(${ARG_NAME} PROPERTIES
            FIXTURES_REQUIRED wine
            ENVIRONMENT "WINEPREFIX=${QUARVEL_WINEPREFIX}"
            TIMEOUT 600)
    endif()
endfunction()

# The suites' programs are C++ on the toolchain's own C runtime. When the
# build chose another flavour, they test the DLL of their own runtime, with
# them in that flavour's folder, so that Windows loads that one.
set(quarvel_suite_library quarvel::quarvel)
if(WIN32)
    get_property(quarvel_toolchain_crt GLOBAL PROPERTY QUARVEL_WINDOWS_TOOLCHAIN_CRT)
    if(NOT quarvel_toolchain_crt STREQUAL QUARVEL_WINDOWS_CRT AND TARGET quarvel::${quarvel_toolchain_crt})
        set(quarvel_suite_library quarvel::${quarvel_toolchain_crt})
        set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${quarvel_toolchain_crt})
    endif()
endif()
