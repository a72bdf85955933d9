# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DSOURCE_DIR=... -DWORK_DIR=... -DPYTHON3=... -DARTIFACT_CHECK=...
#       -P reproducible_test.cmake
# The release command run twice on the same commit, the second time in other
# folders, with umask 077, another locale and time zone, later, and, where
# the test runs as root, as another user (quarvel-release, made here with
# useradd): every file it writes must come out the same, byte for byte. A
# file that differs is named, with diffoscope's account of where it differs.
# Then what the files are: the artifacts expected (the packages of every
# architecture), SHA256SUMS right about them, no file in a package that its
# group or others may write, lintian content with the packages, and the
# tarball holding exactly the commit's tracked files under quarvel-<version>/.
include(${CMAKE_CURRENT_LIST_DIR}/release_commit.cmake)

foreach(tool GIT)
    if(NOT ${tool})
        message(STATUS "SKIPPED: ${tool} not found")
        return()
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# The second release's user: another one where this runs as root.
set(other_user quarvel-release)
set(as_other_user)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(QUARVEL_USERADD useradd PATHS /usr/sbin /sbin)
find_program(RUNUSER runuser PATHS /usr/sbin /sbin)
if(NOT uid STREQUAL "0")
    set(other_user_row "not run as root, so no other user can be made")
elseif(NOT QUARVEL_USERADD OR NOT RUNUSER)
    set(other_user_row "no useradd or runuser (Debian packages passwd, util-linux)")
else()
    quarvel_system_user(${other_user})
    # Where both can reach: here, if the other user can read and search
    # every folder above; otherwise a folder of the test's own in /tmp.
    execute_process(COMMAND ${RUNUSER} -u ${other_user} -- test -x ${WORK_DIR} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        execute_process(COMMAND mktemp -d /tmp/quarvel-release-test.XXXXXX
            OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE)
        file(CHMOD ${scratch} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        message(STATUS "${other_user} cannot reach ${WORK_DIR}: working in ${scratch}")
        set(WORK_DIR ${scratch})
    endif()
    set(other_user_row "as ${other_user}")
endif()

quarvel_release_clone(${WORK_DIR}/repo)
set(RELEASE ${release_script})
set(tracked_commit ${WORK_DIR}/repo)
file(MAKE_DIRECTORY ${WORK_DIR}/tmp-first ${WORK_DIR}/elsewhere/tmp-second ${WORK_DIR}/elsewhere/home)
if(other_user_row STREQUAL "as ${other_user}")
    # A HOME of its own, whose git config trusts the clone that root owns.
    file(WRITE ${WORK_DIR}/elsewhere/home/.gitconfig "[safe]\n\tdirectory = *\n")
    run(chown -R ${other_user}: ${WORK_DIR}/elsewhere)
    set(as_other_user ${RUNUSER} -u ${other_user} --)
else()
    message(STATUS "row skipped: the second release as another user: ${other_user_row}")
endif()

# release(out_dir tmp_dir umask environment...), as the user that runner
# (a command prefix, or none) makes it.
function(release out tmp mask)
    string(TIMESTAMP started "%H:%M:%S" UTC)
    message(STATUS "release into ${out}, umask ${mask}, ${ARGN}, at ${started} UTC")
    run(${runner} ${CMAKE_COMMAND} -E env TMPDIR=${tmp} ${ARGN}
        sh -c "umask ${mask} && exec \"$0\" \"$1\"" ${RELEASE} ${out})
endfunction()
set(first ${WORK_DIR}/first)
set(second ${WORK_DIR}/elsewhere/second)
set(runner)
release(${first} ${WORK_DIR}/tmp-first 022 LANG=C.UTF-8 TZ=UTC)
# At least a second later, so that any time stamp left in changes.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
set(runner ${as_other_user})
# (runuser keeps the environment but for HOME and the user's names; the
# HOME is an empty one of the other user's.)
release(${second} ${WORK_DIR}/elsewhere/tmp-second 077 LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
    TZ=Pacific/Kiritimati HOME=${WORK_DIR}/elsewhere/home)

# What the two runs wrote, and what a release is (artifacts/release.py).
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} release-reproducible ${first} ${second}
        ${tracked_commit} ${SOURCE_DIR}/cmake/toolchains
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the release is not what it must be (${rc}); the second run ${other_user_row}")
endif()
if(scratch)
    file(REMOVE_RECURSE ${scratch})
endif()
message(STATUS "the second release was made ${other_user_row}")
