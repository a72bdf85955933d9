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

# quarvel inside a Windows user's build, pulled in with FetchContent, in the
# given configuration; the user gathers programs and DLLs in one folder.
# Any further arguments: libraries the user's program links besides (the
# clang-cl toolchain's import libraries).
function(quarvel_add_windows_subproject_test build_type objdump)
    string(REPLACE ";" "|" system_libraries "${ARGN}")
    string(REPLACE ";" "|" interface "${quarvel_interface_arguments}")
    string(TOLOWER ${build_type} config)
    # A subproject builds the toolchain's default flavour alone.
    get_target_property(crt quarvel QUARVEL_TOOLCHAIN_CRT)
    quarvel_add_test(NAME subproject.fetch_content.${config}
        COMMAND ${CMAKE_COMMAND}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/windows-subproject-${config}
            -DPROJECT_DIR=${CMAKE_CURRENT_SOURCE_DIR}/consumers/fetch_content_windows
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DGENERATOR=${CMAKE_GENERATOR}
            -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
            -DBUILD_TYPE=${build_type}
            "-DSYSTEM_LIBRARIES=${system_libraries}"
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DOBJDUMP=${objdump}
            -DCRT=${crt}
            -DBITS=${CMAKE_SIZEOF_VOID_P}
            -DPYTHON3=${QUARVEL_PYTHON3}
            "-DINTERFACE=${interface}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/windows_subproject_test.cmake)
endfunction()
