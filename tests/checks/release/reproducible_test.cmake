# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DSOURCE_DIR=... -DWORK_DIR=... -P reproducible_test.cmake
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
find_program(DIFFOSCOPE diffoscope)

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

file(GLOB first_files RELATIVE ${first} ${first}/*)
file(GLOB second_files RELATIVE ${second} ${second}/*)
list(SORT first_files)
list(SORT second_files)
if(NOT first_files STREQUAL second_files)
    message(FATAL_ERROR "the two runs wrote different files:\n  ${first_files}\n  ${second_files}")
endif()

set(differing)
foreach(name IN LISTS first_files)
    file(SHA256 ${first}/${name} first_sum)
    file(SHA256 ${second}/${name} second_sum)
    message(STATUS "${first_sum}  ${name}")
    if(NOT first_sum STREQUAL second_sum)
        list(APPEND differing ${name})
        message(STATUS "${second_sum}  ${name} (second run)")
    endif()
endforeach()
if(differing)
    set(report "")
    foreach(name IN LISTS differing)
        if(DIFFOSCOPE)
            execute_process(COMMAND ${DIFFOSCOPE} --no-progress --text - --max-report-size 20000
                    ${first}/${name} ${second}/${name}
                OUTPUT_VARIABLE how ERROR_VARIABLE errors)
        else()
            set(how "(diffoscope not found: Debian package diffoscope)")
        endif()
        string(APPEND report "\n=== ${name} differs between the runs:\n${how}${errors}")
    endforeach()
    message(FATAL_ERROR "not reproducible: ${differing}${report}")
endif()
message(STATUS "the two releases are byte-identical (the second ${other_user_row})")

# What a release is.
include(${SOURCE_DIR}/cmake/version.cmake)
quarvel_read_version(version ${tracked_commit}/include/quarvel.h)
set(name quarvel-${version})
execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(wanted ${name}.tar.gz ${name}.spdx.json SHA256SUMS
    ${name}-win32.zip ${name}-win64.zip ${name}-win32-msvc.zip ${name}-win64-msvc.zip)
foreach(package_arch ${arch} i386 arm64 armhf armel s390x ppc64el riscv64 mips64el mipsel)
    list(APPEND wanted libquarvel1_${version}-1_${package_arch}.deb libquarvel-dev_${version}-1_${package_arch}.deb)
endforeach()
list(REMOVE_DUPLICATES wanted)
list(SORT wanted)
if(NOT first_files STREQUAL wanted)
    message(FATAL_ERROR "the release holds\n  ${first_files}\nwanted:\n  ${wanted}")
endif()
execute_process(COMMAND sha256sum -c SHA256SUMS WORKING_DIRECTORY ${first}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "SHA256SUMS does not hold for the files:\n${out}${err}")
endif()

# The packages' files as umask 022 leaves them, whoever made the release:
# no group or world write (lintian's non-standard-file-perm).
set(writable)
foreach(deb IN LISTS first_files)
    if(deb MATCHES "\\.deb$")
        run(dpkg-deb --contents ${first}/${deb})
        string(REGEX MATCHALL "(^|\n)[-d]....w[^\n]*|(^|\n)[-d].......w[^\n]*" found "${last_output}")
        foreach(line IN LISTS found)
            string(STRIP "${line}" line)
            list(APPEND writable "${deb}: ${line}")
        endforeach()
    endif()
endforeach()
if(writable)
    list(JOIN writable "\n  " writable)
    message(FATAL_ERROR "files in the packages that group or others may write:\n  ${writable}")
endif()

# Each architecture's packages as lintian takes them (the cross presets'
# package.debian checks the same build further: symbols, consumers under
# the emulator): no errors, no warnings.
find_program(LINTIAN lintian)
if(LINTIAN)
    file(GLOB debs ${first}/*.deb)
    execute_process(COMMAND ${LINTIAN} --pedantic ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(rc GREATER 1 OR "\n${out}" MATCHES "\n[EW]: ")
        message(FATAL_ERROR "lintian found errors or warnings in the release's packages (${rc}):\n${out}\n${err}")
    endif()
    list(LENGTH debs count)
    message(STATUS "lintian: no errors or warnings in the ${count} packages")
else()
    message(STATUS "lintian not found (Debian package lintian): the packages are not linted")
endif()

# The tarball: the commit's tracked files, nothing else, under one folder.
run(${GIT} -C ${tracked_commit} ls-tree -r --name-only HEAD)
string(REGEX MATCHALL "[^\n]+" tracked "${last_output}")
list(TRANSFORM tracked PREPEND ${name}/)
list(SORT tracked)
run(tar -tzf ${first}/${name}.tar.gz)
string(REGEX MATCHALL "[^\n]+" entries "${last_output}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
if(NOT entries STREQUAL tracked)
    list_difference(extra "${entries}" "${tracked}")
    list_difference(missing "${tracked}" "${entries}")
    message(FATAL_ERROR "${name}.tar.gz is not the commit's tracked files:\n  not tracked: ${extra}\n  missing: ${missing}")
endif()
list(LENGTH entries count)
message(STATUS "${name}.tar.gz: the ${count} tracked files, under ${name}/")
if(scratch)
    file(REMOVE_RECURSE ${scratch})
endif()
