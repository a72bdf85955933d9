# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DSOURCE_DIR=... -P check_version.cmake
# The version in quarvel.h, which the build and the packages read, against
# what is written by hand elsewhere: the newest release in CHANGELOG.md (with
# its date), and
# the newest symbol version node, which comes with a <major>.<minor>.0
# release of the same major version.
include(${SOURCE_DIR}/cmake/version.cmake)
include(${SOURCE_DIR}/cmake/exports.cmake)
quarvel_read_version(version ${SOURCE_DIR}/include/quarvel.h)
message(STATUS "quarvel.h: version ${version}")

# The newest release's heading, "## [x.y.z] - YYYY-MM-DD", must be the
# header's version: a release is written in both. Above it only
# [Unreleased], empty or not: changes between releases go there, and
# scripts/release.sh refuses to release them under a version that exists.
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
if(NOT headings)
    message(FATAL_ERROR "CHANGELOG.md has no \"## \" headings")
endif()
list(GET headings 0 newest)
if(newest STREQUAL "## [Unreleased]")
    list(LENGTH headings count)
    if(count LESS 2)
        message(FATAL_ERROR "CHANGELOG.md has no release below [Unreleased]")
    endif()
    list(GET headings 1 newest)
endif()
if(NOT newest MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
    message(FATAL_ERROR "CHANGELOG.md's newest section is \"${newest}\": a release "
        "\"## [x.y.z] - YYYY-MM-DD\" wanted, with only [Unreleased] above it")
endif()
set(newest ${CMAKE_MATCH_1})
if(NOT newest VERSION_EQUAL version)
    message(FATAL_ERROR "CHANGELOG.md's newest release is ${newest}, but quarvel.h says "
        "${version}: a release is written in both, a change without one under [Unreleased]")
endif()
message(STATUS "CHANGELOG.md: ${newest} is the newest release")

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
