# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DCPACK=... -DBUILD_DIR=... -DWORK_DIR=... -P unpack_zip.cmake
# The Windows ZIP of a build tree, packed with CPack into WORK_DIR (the tree
# left as it is: its package.zip makes its own) and unpacked as its user
# unpacks it: its top folder, the README beside a folder per C runtime, as
# WORK_DIR/prefix, which the consumer tests take their folders from.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

if(NOT EXISTS ${BUILD_DIR}/CPackConfig.cmake)
    message(FATAL_ERROR "${BUILD_DIR} has no CPackConfig.cmake: configure and build that preset first")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
run(${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/zip)
file(GLOB zip ${WORK_DIR}/zip/quarvel-*.zip)
list(LENGTH zip count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "CPack made not one ZIP but: ${zip}")
endif()
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
run(${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked})
file(GLOB root LIST_DIRECTORIES true ${unpacked}/*)
list(LENGTH root count)
if(NOT count EQUAL 1 OR NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "the ZIP holds not one top folder but: ${root}")
endif()
file(RENAME ${root} ${WORK_DIR}/prefix)
get_filename_component(name ${root} NAME)
file(GLOB folders RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
message(STATUS "${zip} unpacked, its ${name}/ as ${WORK_DIR}/prefix: ${folders}")
