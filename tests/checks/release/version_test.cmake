# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DSOURCE_DIR=... -DWORK_DIR=... -DPYTHON3=... -DARTIFACT_CHECK=...
#       -P version_test.cmake
# The release's name is its CHANGELOG entry's: a release of the commit is
# named after the header's version, which has its section; a commit with
# entries under [Unreleased], or whose version has no dated section, is
# refused, with the reason, and nothing is made (the cases:
# artifacts/release.py's REFUSALS).
include(${CMAKE_CURRENT_LIST_DIR}/release_commit.cmake)

if(NOT GIT)
    message(STATUS "SKIPPED: git not found")
    return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
quarvel_release_clone(${WORK_DIR}/repo)
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} release-refusals ${WORK_DIR}/repo ${WORK_DIR}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "release.sh does not refuse what it must, or refuses its release (${rc})")
endif()
