# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DSOURCE_DIR=... -DWORK_DIR=... -P version_test.cmake
# The release's name is its CHANGELOG entry's: a release of the commit is
# named after the header's version, which has its section; a commit with
# entries under [Unreleased], or whose version has no section, is refused,
# with the reason, and nothing is made.
include(${CMAKE_CURRENT_LIST_DIR}/release_commit.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/version.cmake)

if(NOT GIT)
    message(STATUS "SKIPPED: git not found")
    return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
set(repo ${WORK_DIR}/repo)
quarvel_release_clone(${repo})
quarvel_read_version(version ${repo}/include/quarvel.h)
file(STRINGS ${repo}/CHANGELOG.md section REGEX "^## \\[${version}\\] - ")
run(${release_script} --source-only ${WORK_DIR}/released)
file(GLOB made RELATIVE ${WORK_DIR}/released ${WORK_DIR}/released/*.tar.gz)
if(NOT made STREQUAL "quarvel-${version}.tar.gz")
    message(FATAL_ERROR "the release of ${version} made ${made}")
endif()
message(STATUS "released: ${made}, for \"${section}\"")

# refused(what): commits the clone's changed tree, and release.sh must refuse
# that commit, saying why, and make nothing.
function(refused what why)
    run(${GIT} -C ${repo} -c user.name=quarvel-release-test -c user.email=release-test@example.org
        commit -q -a -m "${what}")
    execute_process(COMMAND ${release_script} --source-only ${WORK_DIR}/refused
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    file(GLOB made ${WORK_DIR}/refused/*)
    if(rc EQUAL 0 OR made OR NOT err MATCHES "${why}")
        message(FATAL_ERROR "a commit with ${what}: release.sh exited with ${rc}, made \"${made}\", "
            "and said (\"${why}\" wanted):\n${out}${err}")
    endif()
    string(REGEX MATCH "^[^\n]*" first_line "${err}")
    message(STATUS "${what}: refused (${first_line})")
endfunction()

file(READ ${repo}/CHANGELOG.md changelog)
string(REPLACE "## [Unreleased]\n" "## [Unreleased]\n\n### Fixed\n\n- A change not yet released.\n"
    unreleased "${changelog}")
file(WRITE ${repo}/CHANGELOG.md "${unreleased}")
refused("an entry under [Unreleased]" "entries under \\[Unreleased\\]")

file(WRITE ${repo}/CHANGELOG.md "${changelog}")
file(READ ${repo}/include/quarvel.h header)
string(REGEX REPLACE "#define QUARVEL_VERSION_PATCH [0-9]+" "#define QUARVEL_VERSION_PATCH 99" header "${header}")
file(WRITE ${repo}/include/quarvel.h "${header}")
refused("a version without its CHANGELOG section" "no section")
