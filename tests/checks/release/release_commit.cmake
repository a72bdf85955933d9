# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# quarvel_release_clone(dir): a clone of SOURCE_DIR's HEAD in dir, for the
# release tests to release with its own scripts/release.sh (set in
# release_script): what a fresh clone has, whatever the working tree holds.
# scripts/release.sh refuses a commit with entries under CHANGELOG.md's
# [Unreleased], as between two releases every commit has them; the clone
# then gets a commit of its own, HEAD with those entries moved under the
# header's version (the same date, author and everything else), so that the
# tests try the command on the tree as it is (artifact_check.py
# changelog-release-unreleased moves them; needs PYTHON3 and ARTIFACT_CHECK).
include(${CMAKE_CURRENT_LIST_DIR}/../run.cmake)

function(quarvel_release_clone dir)
    file(REMOVE_RECURSE ${dir})
    run(${GIT} -C ${SOURCE_DIR} rev-parse HEAD)
    string(STRIP "${last_output}" head)
    run(${GIT} -C ${SOURCE_DIR} log -1 --format=%cI HEAD)
    string(STRIP "${last_output}" date)
    run(${GIT} clone -q --no-checkout ${SOURCE_DIR} ${dir})
    run(${GIT} -C ${dir} checkout -q --detach ${head})

    run(${PYTHON3} ${ARTIFACT_CHECK} changelog-release-unreleased ${dir}/CHANGELOG.md)
    execute_process(COMMAND ${GIT} -C ${dir} diff --quiet RESULT_VARIABLE unchanged)
    if(NOT unchanged EQUAL 0)
        string(STRIP "${last_output}" last_output)
        message(STATUS "HEAD has entries under [Unreleased], which release.sh refuses; released "
            "instead: a scratch commit of HEAD with them under its newest release (${last_output})")
        run(${CMAKE_COMMAND} -E env GIT_AUTHOR_DATE=${date} GIT_COMMITTER_DATE=${date}
            ${GIT} -C ${dir} -c user.name=quarvel-release-test -c user.email=release-test@example.org
            commit -q -a -m "The [Unreleased] entries under the header's version, for the release tests")
    endif()
    set(release_script ${dir}/scripts/release.sh PARENT_SCOPE)
endfunction()

# quarvel_source_release(dir): the source release of that clone (tarball,
# bill of materials, SHA256SUMS), made by its release.sh into dir; tarball
# and version name what it made.
function(quarvel_source_release dir)
    quarvel_release_clone(${WORK_DIR}/repo)
    run(${release_script} --source-only ${dir})
    file(GLOB made ${dir}/quarvel-*.tar.gz)
    string(REGEX REPLACE "^.*/quarvel-(.*)\\.tar\\.gz$" "\\1" made_version "${made}")
    set(tarball ${made} PARENT_SCOPE)
    set(version ${made_version} PARENT_SCOPE)
endfunction()

# quarvel_system_user(name): the system user `name` (no home, no login),
# made with useradd unless it exists; it stays for later runs. Needs root.
function(quarvel_system_user name)
    execute_process(COMMAND id -u ${name} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
        return()
    endif()
    find_program(QUARVEL_USERADD useradd PATHS /usr/sbin /sbin)
    # (Another release test may make it at the same moment: then useradd
    # fails, and the user is there all the same.)
    execute_process(COMMAND ${QUARVEL_USERADD} --system --user-group --no-create-home
            --home-dir /nonexistent --shell /usr/sbin/nologin ${name}
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    execute_process(COMMAND id -u ${name} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "useradd ${name} failed:\n${err}")
    endif()
endfunction()
