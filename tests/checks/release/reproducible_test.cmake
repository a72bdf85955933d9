# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DRELEASE=scripts/release.sh -DSOURCE_DIR=... -DWORK_DIR=...
#       -P reproducible_test.cmake
# The release command run twice on the same commit, the second time in other
# folders, with umask 077, another locale and time zone, and later: every
# file it writes must come out the same, byte for byte. A file that differs
# is named, with diffoscope's account of where it differs. Then what the
# files are: the artifacts expected, SHA256SUMS right about them, and the
# tarball holding exactly the commit's tracked files under quarvel-<version>/.
include(${CMAKE_CURRENT_LIST_DIR}/../run.cmake)

foreach(tool GIT)
    if(NOT ${tool})
        message(STATUS "SKIPPED: ${tool} not found")
        return()
    endif()
endforeach()
find_program(DIFFOSCOPE diffoscope)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/tmp-first ${WORK_DIR}/elsewhere/tmp-second)

# release(out_dir tmp_dir umask environment...)
function(release out tmp mask)
    string(TIMESTAMP started "%H:%M:%S" UTC)
    message(STATUS "release into ${out}, umask ${mask}, ${ARGN}, at ${started} UTC")
    run(${CMAKE_COMMAND} -E env TMPDIR=${tmp} ${ARGN}
        sh -c "umask ${mask} && exec \"$0\" \"$1\"" ${RELEASE} ${out})
endfunction()
set(first ${WORK_DIR}/first)
set(second ${WORK_DIR}/elsewhere/second)
release(${first} ${WORK_DIR}/tmp-first 022 LANG=C.UTF-8 TZ=UTC)
# At least a second later, so that any time stamp left in changes.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
release(${second} ${WORK_DIR}/elsewhere/tmp-second 077 LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
    TZ=Pacific/Kiritimati)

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

# What a release is.
include(${SOURCE_DIR}/cmake/version.cmake)
quarvel_read_version(version ${SOURCE_DIR}/include/quarvel.h)
set(name quarvel-${version})
execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(wanted ${name}.tar.gz ${name}.spdx SHA256SUMS
    ${name}-win32.zip ${name}-win64.zip ${name}-win32-msvc.zip ${name}-win64-msvc.zip
    libquarvel1_${version}-1_${arch}.deb libquarvel-dev_${version}-1_${arch}.deb)
list(SORT wanted)
if(NOT first_files STREQUAL wanted)
    message(FATAL_ERROR "the release holds\n  ${first_files}\nwanted:\n  ${wanted}")
endif()
execute_process(COMMAND sha256sum -c SHA256SUMS WORKING_DIRECTORY ${first}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "SHA256SUMS does not hold for the files:\n${out}${err}")
endif()

# The tarball: the commit's tracked files, nothing else, under one folder.
run(${GIT} -C ${SOURCE_DIR} ls-tree -r --name-only HEAD)
string(REGEX MATCHALL "[^\n]+" tracked "${last_output}")
list(TRANSFORM tracked PREPEND ${name}/)
list(SORT tracked)
run(tar -tzf ${first}/${name}.tar.gz)
string(REGEX MATCHALL "[^\n]+" entries "${last_output}")
list(FILTER entries EXCLUDE REGEX "/$")
list(SORT entries)
if(NOT entries STREQUAL tracked)
    set(extra ${entries})
    list(REMOVE_ITEM extra ${tracked})
    set(missing ${tracked})
    list(REMOVE_ITEM missing ${entries})
    message(FATAL_ERROR "${name}.tar.gz is not the commit's tracked files:\n  not tracked: ${extra}\n  missing: ${missing}")
endif()
list(LENGTH entries count)
message(STATUS "${name}.tar.gz: the ${count} tracked files, under ${name}/")
run(reuse --version)
message(STATUS "the SPDX bill of materials is reuse's: ${last_output}")
