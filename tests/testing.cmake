# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# How a test is registered; tests/CMakeLists.txt includes this first.
#
# Every machine lists the same tests: which tests exist is the build's kind
# (cross, sanitizer, static, Windows, musl), never what is installed. A test
# that needs a program, a library or GoogleTest that this machine lacks is
# registered all the same, and only prints `SKIPPED: <reason>`, naming
# what is missing and its Debian package; CTest counts it as skipped.
#
#   quarvel_add_test(NAME name COMMAND command...)
#       add_test(), plus for Windows programs the Wine prefix and session.
#   quarvel_add_skipped_test(name reason)
#       a test that cannot run in this build: it says why.
#   quarvel_add_tool_test(NAME name [NEEDS variable...] [TARGETS target...]
#                         COMMAND command...)
#       a test that runs only when each find_program() variable of NEEDS
#       names a program, and each target of TARGETS was made (a GoogleTest
#       suite's program is not without GoogleTest); the program's name and
#       its Debian package come from the build matrix's table of tools
#       (CMakePresets.json, "tools": each tool's "cmake" maps variables to
#       programs), stated there once for the test command too.
#   quarvel_add_gtest_suite(target SOURCES file... [LIBRARIES library...]
#                           [PROPERTIES name value...])
#       a GoogleTest program, each of its cases a CTest test; without
#       GoogleTest one skipped test stands for it, under the name CTest
#       gives a suite that is not built yet (<target>_NOT_BUILT).

set(QUARVEL_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")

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

function(quarvel_add_skipped_test name reason)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${reason}")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endfunction()

# The build matrix's tools: for each variable of a tool's "cmake", the
# program and the package, in quarvel_tool_program_<variable> and
# quarvel_tool_package_<variable>. (string(JSON) needs CMake 3.19; on an
# older one a reason names no package.)
if(NOT CMAKE_VERSION VERSION_LESS 3.19 AND EXISTS ${PROJECT_SOURCE_DIR}/CMakePresets.json)
    file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json quarvel_presets)
    string(JSON quarvel_tools GET "${quarvel_presets}" vendor quarvel.dev/matrix tools)
    string(JSON quarvel_tool_count LENGTH "${quarvel_tools}")
    math(EXPR quarvel_last_tool "${quarvel_tool_count} - 1")
    foreach(index RANGE ${quarvel_last_tool})
        string(JSON package GET "${quarvel_tools}" ${index} package)
        string(JSON variables ERROR_VARIABLE no_variables GET "${quarvel_tools}" ${index} cmake)
        if(no_variables)
            continue()
        endif()
        string(JSON variable_count LENGTH "${variables}")
        math(EXPR last_variable "${variable_count} - 1")
        foreach(variable_index RANGE ${last_variable})
            string(JSON variable MEMBER "${variables}" ${variable_index})
            string(JSON program GET "${variables}" ${variable})
            set(quarvel_tool_program_${variable} ${program})
            set(quarvel_tool_package_${variable} ${package})
        endforeach()
    endforeach()
endif()

function(quarvel_add_tool_test)
    cmake_parse_arguments(ARG "" "NAME" "NEEDS;TARGETS;TOOLS;COMMAND" ${ARGN})
    set(missing)
    foreach(variable IN LISTS ARG_NEEDS)
        if(NOT DEFINED quarvel_tool_program_${variable} AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
            message(FATAL_ERROR "${ARG_NAME} needs ${variable}, which the tools of CMakePresets.json's "
                "build matrix do not name: add it to a tool's \"cmake\" there")
        endif()
        if(NOT ${variable} OR NOT EXISTS "${${variable}}")
            set(program ${variable})
            set(package "see CMakePresets.json")
            if(DEFINED quarvel_tool_program_${variable})
                set(program ${quarvel_tool_program_${variable}})
                set(package "Debian package ${quarvel_tool_package_${variable}}")
            endif()
            list(APPEND missing "${program} not found (${package})")
        endif()
    endforeach()
    # (TOOLS: program, variable and package given here, for a tool whose
    # package depends on the build, such as mingw-w64's binutils.)
    set(tools ${ARG_TOOLS})
    while(tools)
        list(POP_FRONT tools program variable package)
        if(NOT ${variable} OR NOT EXISTS "${${variable}}")
            list(APPEND missing "${program} not found (Debian package ${package})")
        endif()
    endwhile()
    foreach(target IN LISTS ARG_TARGETS)
        if(NOT TARGET ${target})
            get_property(why GLOBAL PROPERTY quarvel_not_built_${target})
            list(APPEND missing "${target} not built: ${why}")
        endif()
    endforeach()
    if(NOT missing)
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
        return()
    endif()
    list(JOIN missing ", " reason)
    quarvel_add_skipped_test(${ARG_NAME} "${reason}")
    # Said once at configure time too.
    get_property(said GLOBAL PROPERTY quarvel_missing_tools)
    if(NOT reason IN_LIST said)
        set_property(GLOBAL APPEND PROPERTY quarvel_missing_tools "${reason}")
        message(STATUS "${reason}: the tests that need it skip")
    endif()
endfunction()

# GoogleTest built from Debian's sources with this build's own compiler and
# flags: the same code then serves the native, sanitizer and mingw builds.
# Found by quarvel_find_gtest() (MSVC's dialect and musl have no C++
# standard library for it, and do not look); quarvel_gtest_found says so,
# quarvel_gtest_missing why not.
set(quarvel_gtest_found OFF)
set(quarvel_gtest_missing "GoogleTest not found (Debian package googletest, or QUARVEL_GTEST_SOURCE_DIR naming its sources)")
macro(quarvel_find_gtest)
    set(QUARVEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
    if(EXISTS ${QUARVEL_GTEST_SOURCE_DIR}/CMakeLists.txt)
        # Plain variables, which GoogleTest's options take (CMP0077) without
        # anything written over a parent project's cache.
        set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
        set(BUILD_GMOCK OFF)
        set(INSTALL_GTEST OFF)
        set(gtest_force_shared_crt ON)
        add_subdirectory(${QUARVEL_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        foreach(gtest_target gtest gtest_main)
            # Its headers as system headers, so their warnings are not ours
            # (add_subdirectory's SYSTEM needs CMake 3.25).
            get_target_property(gtest_includes ${gtest_target} INTERFACE_INCLUDE_DIRECTORIES)
            set_target_properties(${gtest_target} PROPERTIES
                INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${gtest_includes}")
            # GoogleTest before 1.11 (Debian 11) names its targets without GTest::.
            if(NOT TARGET GTest::${gtest_target})
                add_library(GTest::${gtest_target} ALIAS ${gtest_target})
            endif()
        endforeach()
        set(quarvel_gtest_found ON)
    else()
        find_package(GTest QUIET)
        set(quarvel_gtest_found ${GTest_FOUND})
    endif()
    if(quarvel_gtest_found)
        include(GoogleTest)
    else()
        # Asked for, the tests are a must; on by default, a warning says what
        # skips.
        set(quarvel_gtest_message "${quarvel_gtest_missing}: the GoogleTest suites and what \
runs them skip. scripts/test.sh installs it; -DQUARVEL_BUILD_TESTS=OFF builds without tests")
        if(quarvel_tests_asked_for)
            message(FATAL_ERROR "The tests were asked for (QUARVEL_BUILD_TESTS=ON), but ${quarvel_gtest_message}")
        endif()
        message(WARNING "${quarvel_gtest_message}")
    endif()
endmacro()

# One CTest test per GoogleTest case, so that a failure or a skip names its
# case, on every platform. CTest asks each program for its cases when it
# starts (PRE_TEST), through the emulator; under Wine through
# scripts/wine-gtest, in the tests' Wine prefix, since the listing's CR LF
# line ends would end every case's name in a CR. NO_PRETTY_VALUES: a case's
# name is what its suite's name generator says ("ValueIsIgnored/Int"), without
# GoogleTest's print of the parameter, which for a value without a printer is
# its bytes (addresses that change from build to build).
# quarvel_add_gtest(target [PROPERTIES name value ...])
function(quarvel_add_gtest target)
    cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
    set(timeout 60)
    if(CMAKE_CROSSCOMPILING AND WIN32)
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
            "${PROJECT_SOURCE_DIR}/scripts/wine-gtest;${QUARVEL_WINEPREFIX}")
        list(APPEND ARG_PROPERTIES FIXTURES_REQUIRED wine)
        # The first listing may make the Wine prefix.
        set(timeout 600)
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${timeout}
        NO_PRETTY_VALUES EXTRA_ARGS --gtest_color=no PROPERTIES ${ARG_PROPERTIES})
endfunction()

function(quarvel_add_gtest_suite target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
    if(NOT quarvel_gtest_found)
        quarvel_add_skipped_test(${target}_NOT_BUILT "${quarvel_gtest_missing}")
        set_property(GLOBAL PROPERTY quarvel_not_built_${target} "${quarvel_gtest_missing}")
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    if(WIN32)
        # Self-contained under Wine: no libstdc++, libgcc or winpthread DLLs.
        target_link_options(${target} PRIVATE -static)
    endif()
    quarvel_add_gtest(${target} PROPERTIES ${ARG_PROPERTIES})
endfunction()
