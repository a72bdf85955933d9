# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DWORK_DIR=... -DPROJECT_DIR=... -DSOURCE_DIR=... -DGENERATOR=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -P subproject_test.cmake
# Builds and runs a user's project that pulls quarvel in with FetchContent,
# and checks that quarvel then added nothing but its library and wrote
# nothing into the user's cache; then that what it leaves out can be asked for.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
unset(ENV{CMAKE_BUILD_TYPE})
run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DQUARVEL_SOURCE_DIR=${SOURCE_DIR})
run(${CMAKE_COMMAND} --build ${build})
run(${build}/consumer)
message(STATUS "consumer: ${last_output}")

# The user's cache as the user left it: no build type chosen for them, and
# nothing of GoogleTest's.
file(STRINGS ${build}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
if(NOT build_type MATCHES "^CMAKE_BUILD_TYPE:[A-Z]+=$")
    message(FATAL_ERROR "the build type was set for the parent project: ${build_type}")
endif()
file(STRINGS ${build}/CMakeCache.txt gtest_entries REGEX "^(BUILD_GMOCK|INSTALL_GTEST|gtest_[a-z_]+):")
if(gtest_entries)
    message(FATAL_ERROR "GoogleTest's settings in the parent's cache: ${gtest_entries}")
endif()

# Only asked-for parts: no tests, demo, install rules or packaging.
set(quarvel_build ${build}/_deps/quarvel-build)
foreach(unasked tests demo bench)
    if(EXISTS ${quarvel_build}/${unasked})
        message(FATAL_ERROR "quarvel added its ${unasked} to the parent's build")
    endif()
endforeach()
if(EXISTS ${build}/CPackConfig.cmake)
    message(FATAL_ERROR "quarvel configured CPack for the parent project")
endif()
run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/unasked-install)
file(GLOB_RECURSE installed ${WORK_DIR}/unasked-install/*)
if(installed)
    message(FATAL_ERROR "quarvel installed files nobody asked for: ${installed}")
endif()

# Asked for, its install rules are there.
run(${CMAKE_COMMAND} -DQUARVEL_INSTALL=ON ${build})
run(${CMAKE_COMMAND} --build ${build})
run(${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/asked-install)
foreach(wanted include/quarvel.h lib/pkgconfig/quarvel.pc)
    if(NOT EXISTS ${WORK_DIR}/asked-install/${wanted})
        message(FATAL_ERROR "QUARVEL_INSTALL=ON, but ${wanted} was not installed")
    endif()
endforeach()
message(STATUS "installed when asked: yes")
