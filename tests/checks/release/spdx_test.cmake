# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DPYTHON3=... -DARTIFACT_CHECK=... -DSOURCE_DIR=... -DWORK_DIR=...
#       -P spdx_test.cmake
# The release's bill of materials (scripts/release.sh --source-only makes
# it with the tarball) as a strict SPDX 2.3 reader takes it: artifact_check.py
# spdx (artifacts/spdx.py) validates it with python3-jsonschema and holds it up against the tarball.
include(${CMAKE_CURRENT_LIST_DIR}/release_commit.cmake)

if(NOT GIT OR NOT PYTHON3)
    message(STATUS "SKIPPED: git or python3 not found")
    return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
quarvel_source_release(${WORK_DIR}/release)
set(document ${WORK_DIR}/release/quarvel-${version}.spdx.json)
if(NOT EXISTS ${document})
    file(GLOB made ${WORK_DIR}/release/*)
    message(FATAL_ERROR "no quarvel-${version}.spdx.json in the release: ${made}")
endif()
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} spdx ${document} ${tarball} ${version}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "quarvel-${version}.spdx.json is not what it must be (${rc})")
endif()
