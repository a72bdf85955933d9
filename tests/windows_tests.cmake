# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Tests of Windows programs run under Wine, all in one prefix
# (QUARVEL_WINEPREFIX, testing.cmake) with one wineserver kept alive for the
# whole run; quarvel_add_test gives a Windows program's test the prefix and
# the session. The presets share one prefix between all Windows builds, so
# that it is made only once; another build may name its own.
if(CMAKE_CROSSCOMPILING AND WIN32 AND quarvel_test_families)
    add_test(NAME wine.start
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session start ${QUARVEL_WINEPREFIX})
    add_test(NAME wine.stop
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-session stop ${QUARVEL_WINEPREFIX})
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# The suites' programs are C++ on the toolchain's own C runtime. When the
# build chose another flavour, they test the DLL of their own runtime, with
# them in that flavour's folder, so that Windows loads that one.
set(quarvel_suite_library quarvel::quarvel)
if(WIN32)
    get_target_property(quarvel_toolchain_crt quarvel QUARVEL_TOOLCHAIN_CRT)
    if(NOT quarvel_toolchain_crt STREQUAL QUARVEL_WINDOWS_CRT AND TARGET quarvel::${quarvel_toolchain_crt})
        set(quarvel_suite_library quarvel::${quarvel_toolchain_crt})
        set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${quarvel_toolchain_crt})
    endif()
endif()
