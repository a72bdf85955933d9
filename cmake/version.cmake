# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# The version is written once, in the public header, where hosts can test it
# with #if; the build, the library's file names, the packages and the CMake
# package all take it from there.

# quarvel_read_version(out header): MAJOR.MINOR.PATCH from the header's
# QUARVEL_VERSION_* macros, each a plain number on a line of its own.
function(quarvel_read_version out header)
    file(STRINGS ${header} lines REGEX "^#define QUARVEL_VERSION_(MAJOR|MINOR|PATCH) ")
    set(parts "")
    foreach(part MAJOR MINOR PATCH)
        if(NOT lines MATCHES "#define QUARVEL_VERSION_${part} ([0-9]+)(;|$)")
            message(FATAL_ERROR "${header}: no line \"#define QUARVEL_VERSION_${part} <number>\"")
        endif()
        list(APPEND parts ${CMAKE_MATCH_1})
    endforeach()
    list(JOIN parts "." version)
    set(${out} ${version} PARENT_SCOPE)
endfunction()
