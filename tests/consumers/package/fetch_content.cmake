# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# quarvel pulled in with FetchContent from a source tree on disk, as a
# user's project that builds it as part of its own does; then what quarvel
# must leave alone in such a project: the user's cache as the user left it
# (the build type theirs, none if they chose none; nothing of GoogleTest's),
# and only the asked-for parts (no tests, demo, benchmarks or packaging;
# install rules only with QUARVEL_INSTALL, which the test install_rules
# checks). The options that the parent hands every target of its folder
# (QUARVEL_PARENT_COMPILE_OPTIONS, joined by ',': a Debug build's run-time
# checks in MSVC's dialect) reach quarvel's targets too; quarvel must
# compile without those that need a C runtime's support code.
set(QUARVEL_PARENT_COMPILE_OPTIONS "" CACHE STRING "options the parent gives its folder's targets (joined by ',')")
string(REPLACE "," ";" parent_compile_options "${QUARVEL_PARENT_COMPILE_OPTIONS}")
add_compile_options(${parent_compile_options})
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
get_property(users_build_type CACHE CMAKE_BUILD_TYPE PROPERTY VALUE)
include(FetchContent)
FetchContent_Declare(quarvel SOURCE_DIR ${QUARVEL_SOURCE_DIR})
FetchContent_MakeAvailable(quarvel)
# Not for this project's programs: none brings that support code.
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")

get_property(build_type CACHE CMAKE_BUILD_TYPE PROPERTY VALUE)
if(NOT "${build_type}" STREQUAL "${users_build_type}")
    message(FATAL_ERROR "the build type was set for the parent project: ${build_type}, not \"${users_build_type}\"")
endif()
get_cmake_property(cache_entries CACHE_VARIABLES)
list(FILTER cache_entries INCLUDE REGEX "^(BUILD_GMOCK|INSTALL_GTEST|gtest_[a-z_]+)$")
if(cache_entries)
    message(FATAL_ERROR "GoogleTest's settings in the parent's cache: ${cache_entries}")
endif()
foreach(unasked tests demo bench)
    if(EXISTS ${quarvel_BINARY_DIR}/${unasked})
        message(FATAL_ERROR "quarvel added its ${unasked} to the parent's build")
    endif()
endforeach()
if(EXISTS ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
    message(FATAL_ERROR "quarvel configured CPack for the parent project")
endif()
message(STATUS "quarvel as a subproject: the parent's cache untouched, no tests, demo, benchmarks or CPack of its own")

# Every compile of quarvel's sources, as the build runs it: none with the
# run-time checks, Just My Code or sanitizer that the parent may ask for.
check_program(quarvel.compiles_without_runtime_checks compiles-without-runtime-checks
    ${CMAKE_BINARY_DIR}/compile_commands.json ${QUARVEL_SOURCE_DIR}/src)

# What `cmake --install` of this project puts in a prefix of its own:
# quarvel's header and quarvel.pc when QUARVEL_INSTALL is on, nothing at all
# when it is not.
set(installed ${CMAKE_BINARY_DIR}/installed)
set(wanted)
if(QUARVEL_INSTALL)
    set(wanted include/quarvel.h lib/pkgconfig/quarvel.pc)
endif()
add_test(NAME install_rules
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${installed} "-DWANTED=${wanted}"
        -P ${CMAKE_CURRENT_LIST_DIR}/expect_install.cmake)

# A parent that asks for static libraries gets one, and no shared object.
if(DEFINED BUILD_SHARED_LIBS AND NOT BUILD_SHARED_LIBS)
    add_test(NAME static_library_only
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:quarvel> -DWHAT=FetchContent -P ${CMAKE_CURRENT_LIST_DIR}/expect_static_only.cmake)
endif()
