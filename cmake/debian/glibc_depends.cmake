# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# quarvel_glibc_depends(out readelf library): the runtime package's
# dependency on the C library, "libc6 (>= 2.34)", from the symbol versions
# that the library needs of glibc's libraries (its version needs section):
# the newest GLIBC_x.y of them. That is what dpkg-shlibdeps finds in
# Debian's libc6 symbols files, which give each symbol the release of its
# version node as its minimum; a cross build has no such file for its
# target (the cross packages bring only a shlibs file, of their own
# release), so it works the dependency out this way. The package test
# (package.debian) holds either way's against the symbol versions, as its
# checker reads them. A library needed that is not
# glibc's, or a version that is no release (GLIBC_PRIVATE), stops it.
function(quarvel_glibc_depends out readelf library)
    execute_process(COMMAND ${readelf} -VW ${library}
        OUTPUT_VARIABLE versions RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${readelf} -VW ${library} failed (${rc}): ${err}")
    endif()
    string(FIND "${versions}" "Version needs section" needs_start)
    if(needs_start EQUAL -1)
        message(FATAL_ERROR "${library} needs no symbol versions: no dependency on libc6 to work out")
    endif()
    string(SUBSTRING "${versions}" ${needs_start} -1 needs)
    # "File: libc.so.6  Cnt: 2", then one "Name: GLIBC_2.34  Flags: ..." a version.
    string(REGEX MATCHALL "(File|Name): [^ \n]+" entries "${needs}")
    set(newest "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "^(File|Name): " "" value "${entry}")
        if(entry MATCHES "^File: ")
            if(NOT value MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|libpthread\\.so\\.0|libdl\\.so\\.2|librt\\.so\\.1|ld(64)?(-linux[-a-z0-9_]*)?\\.so\\.[0-9]+)$")
                message(FATAL_ERROR "${library} needs versions of ${value}, which is not glibc's")
            endif()
        elseif(value MATCHES "^GLIBC_([0-9]+(\\.[0-9]+)+)$")
            if(newest STREQUAL "" OR CMAKE_MATCH_1 VERSION_GREATER newest)
                set(newest ${CMAKE_MATCH_1})
            endif()
        else()
            message(FATAL_ERROR "${library} needs glibc's version ${value}, which is no release")
        endif()
    endforeach()
    set(${out} "libc6 (>= ${newest})" PARENT_SCOPE)
endfunction()
