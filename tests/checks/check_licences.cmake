# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DREUSE=... -DGIT=... -DSOURCE_DIR=... -DWORK_DIR=... -P check_licences.cmake
# `reuse lint` on the project's files: every file carries its licence and
# copyright in an SPDX header, or is named in .reuse/dep5, and every licence
# named has its text in LICENSES/.
# In a git checkout the project's files are those that git tracks: what a
# contributor keeps beside them (notes, an example's node_modules/) is
# theirs. A tree that is no checkout (a release tarball) is the project's
# whole, but for the build trees in it and the debian/ a packager adds.
# reuse reads a copy of those files, so that it neither reads the others nor
# takes a git repository around the copy as the project's.
cmake_policy(VERSION 3.18)
if(NOT REUSE)
    message(STATUS "SKIPPED: reuse not found (Debian package reuse)")
    return()
endif()

if(EXISTS ${SOURCE_DIR}/.git)
    if(NOT GIT)
        message(STATUS "SKIPPED: git not found (Debian package git), which lists the checkout's files")
        return()
    endif()
    execute_process(COMMAND ${GIT} -c core.quotePath=off ls-files
        WORKING_DIRECTORY ${SOURCE_DIR}
        RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "git ls-files failed (${rc}): ${err}")
    endif()
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" files "${listing}")
    set(kind "tracked files of the checkout")
else()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
    file(GLOB_RECURSE caches LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*/CMakeCache.txt)
    set(left_out debian/)
    foreach(cache IN LISTS caches)
        get_filename_component(tree ${cache} DIRECTORY)
        list(APPEND left_out ${tree}/)
    endforeach()
    set(all ${files})
    set(files)
    foreach(file IN LISTS all)
        set(keep ON)
        foreach(prefix IN LISTS left_out)
            string(FIND "${file}" "${prefix}" at)
            if(at EQUAL 0)
                set(keep OFF)
            endif()
        endforeach()
        if(keep)
            list(APPEND files "${file}")
        endif()
    endforeach()
    set(kind "files of the tree (no git checkout), but for build trees and debian/")
endif()

set(copy ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${copy})
set(count 0)
foreach(file IN LISTS files)
    # (A tracked file deleted in the working tree is no longer there to check.)
    if(EXISTS ${SOURCE_DIR}/${file} OR IS_SYMLINK ${SOURCE_DIR}/${file})
        get_filename_component(dir ${copy}/${file} DIRECTORY)
        file(COPY ${SOURCE_DIR}/${file} DESTINATION ${dir})
        math(EXPR count "${count} + 1")
    endif()
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "no files to check in ${SOURCE_DIR}")
endif()

# No git repository above the copy (the checkout itself, when the build tree
# is inside it) is looked for: the copy is the project.
execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_CEILING_DIRECTORIES=${WORK_DIR}
        ${REUSE} --root ${copy} lint
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The files by their names in the project, not in the copy.
string(REPLACE "${copy}/" "" out "${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "reuse lint (${rc}) on the ${count} ${kind}:\n${out}${err}")
endif()
string(REGEX MATCH "[^\n]*Congratulations[^\n]*" verdict "${out}")
message(STATUS "reuse lint on the ${count} ${kind}: ${verdict}")
