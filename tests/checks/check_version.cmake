# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DSOURCE_DIR=... -P check_version.cmake
# The version in quarvel.h, which the build and the packages read, against
# what is written by hand elsewhere: the newest release in CHANGELOG.md, and
# the newest symbol version node, which comes with a <major>.<minor>.0
# release of the same major version.
include(${SOURCE_DIR}/cmake/version.cmake)
include(${SOURCE_DIR}/cmake/exports.cmake)
quarvel_read_version(version ${SOURCE_DIR}/include/quarvel.h)
message(STATUS "quarvel.h: version ${version}")

# The first heading "## [x.y.z] - date"; [Unreleased] has no number.
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md releases REGEX "^## \\[[0-9]+\\.[0-9]+\\.[0-9]+\\]")
list(GET releases 0 newest)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" newest "${newest}")
if(NOT newest VERSION_EQUAL version)
    message(FATAL_ERROR "CHANGELOG.md's newest release is ${newest}, but quarvel.h says "
        "${version}: a release is written in both, a change without one under [Unreleased]")
endif()

list(GET QUARVEL_VERSION_NODES -1 newest_node)
quarvel_node_release(node_release ${newest_node})
string(REGEX MATCH "^[0-9]+" major "${version}")
string(REGEX MATCH "^[0-9]+" node_major "${node_release}")
if(NOT node_major EQUAL major OR node_release VERSION_GREATER version)
    message(FATAL_ERROR "the newest symbol version node ${newest_node} (cmake/exports.cmake) "
        "does not belong to version ${version} of quarvel.h: it comes with release "
        "${node_release}, which must be of the same major version and no later")
endif()
message(STATUS "CHANGELOG.md's newest release and the newest version node ${newest_node} agree")
