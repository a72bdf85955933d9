# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... [-DLIBDIR=lib]
#       [-DSTATIC=ON] -P install_test.cmake
# cmake -DWORK_DIR=... -DCONFIG=... -DSOURCE_DIR=... -DGENERATOR=...
#       -DC_COMPILER=... -DCXX_COMPILER=... -DPACKAGED=ON -P install_test.cmake
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -DSOURCE_DIR=...
#       -DWINDOWS=ON [-DMANUALS=ON] -P install_test.cmake
# The installs that the consumer tests (tests/consumers.cmake) build
# against, into WORK_DIR/prefix, each checked as it is made:
#   - the build, as a user installs it into a prefix of their own: the
#     header, the library, quarvel.pc, the CMake package and the manual
#     pages are there; and the uninstall target takes away every file and
#     folder the install made, and nothing else; then installed again;
#   - a static build (STATIC): no shared object is installed, and
#     quarvel.pc says what the archive's programs must link besides;
#   - quarvel configured as packagers do (PACKAGED), with an absolute
#     libdir: only the library, built with this build's compilers.
# A Windows build's install (WINDOWS) is a prefix as MSYS2's or Fedora's
# mingw packages lay it out, exactly: bin/, include/, lib/, the licence, the
# changelog and the manual pages (MANUALS, when the build could render them)
# under share/doc/quarvel/, none of the ZIP's top files; then uninstalled.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

# As packagers configure it: an absolute libdir, the headers relative to the
# prefix.
if(PACKAGED)
    set(prefix ${WORK_DIR}/prefix)
    file(REMOVE_RECURSE ${WORK_DIR})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=${CONFIG}
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        -DCMAKE_INSTALL_PREFIX=${prefix}
        -DCMAKE_INSTALL_LIBDIR=${prefix}/lib64
        -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF
        -DQUARVEL_PACKAGE=OFF)
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --config ${CONFIG})
    run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --config ${CONFIG})
    file(READ ${prefix}/lib64/pkgconfig/quarvel.pc pc)
    message(STATUS "quarvel.pc:\n${pc}")
    return()
endif()

install_to_scratch_prefix()

if(STATIC)
    file(GLOB shared ${prefix}/${LIBDIR}/libquarvel.so*)
    if(shared OR NOT EXISTS ${prefix}/${LIBDIR}/libquarvel.a)
        message(FATAL_ERROR "a static library was asked for; installed: ${shared} and no libquarvel.a, or a shared object too")
    endif()
    file(STRINGS ${prefix}/${LIBDIR}/pkgconfig/quarvel.pc libs_private REGEX "^Libs.private:")
    message(STATUS "quarvel.pc: ${libs_private}")
    if(NOT libs_private MATCHES "-pthread")
        message(FATAL_ERROR "quarvel.pc: Libs.private lacks -pthread: ${libs_private}")
    endif()
    return()
endif()

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
message(STATUS "installed:\n  ${installed}")

# uninstall_and_check(): runs the uninstall target, after putting a file of
# someone else's into a folder that the install shares; that file alone
# stays, in its folder.
function(uninstall_and_check)
    # (The build's install_manifest.txt is the last install's: another
    # test's install in between would have this remove its files.)
    file(STRINGS ${BUILD_DIR}/install_manifest.txt manifest)
    foreach(path IN LISTS manifest)
        string(FIND "${path}" "${prefix}/" at)
        if(NOT at EQUAL 0)
            message(FATAL_ERROR "install_manifest.txt lists ${path}, not in ${prefix}: not uninstalling")
        endif()
    endforeach()
    set(foreign ${prefix}/include/someone-else.h)
    file(WRITE ${foreign} "/* not quarvel's */\n")
    run(${CMAKE_COMMAND} --build ${BUILD_DIR} --config ${CONFIG} --target uninstall)
    file(GLOB_RECURSE left RELATIVE ${prefix} ${prefix}/*)
    if(NOT left STREQUAL "include/someone-else.h")
        message(FATAL_ERROR "after the uninstall, the prefix holds ${left}; wanted only include/someone-else.h, not quarvel's")
    endif()
    # The prefix was made by the install: of its folders only the one
    # that now holds the other file stays.
    file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${prefix} ${prefix}/*)
    list(REMOVE_ITEM folders include/someone-else.h)
    if(NOT folders STREQUAL "include")
        message(FATAL_ERROR "after the uninstall, folders the install made are left: ${folders}; wanted only include")
    endif()
    message(STATUS "uninstalled: every file installed is gone, and every folder the install made but the one still in use")
endfunction()

if(WINDOWS)
    string(TOLOWER "${CONFIG}" config)
    set(wanted bin/quarvel.dll include/quarvel.h lib/libquarvel.dll.a lib/quarvel.lib
        lib/cmake/quarvel/quarvelConfig.cmake lib/cmake/quarvel/quarvelConfigVersion.cmake
        lib/cmake/quarvel/quarvelTargets.cmake lib/cmake/quarvel/quarvelTargets-${config}.cmake
        lib/pkgconfig/quarvel.pc share/doc/quarvel/LICENSE share/doc/quarvel/CHANGELOG.md)
    if(MANUALS)
        file(GLOB pages RELATIVE ${SOURCE_DIR}/man ${SOURCE_DIR}/man/*.3)
        list(TRANSFORM pages PREPEND share/doc/quarvel/)
        list(TRANSFORM pages APPEND .html)
        list(APPEND wanted ${pages})
    endif()
    list(SORT wanted)
    if(NOT installed STREQUAL wanted)
        list_difference(extra "${installed}" "${wanted}")
        list_difference(missing "${wanted}" "${installed}")
        message(FATAL_ERROR "not a prefix's layout: not wanted ${extra}; missing ${missing}")
    endif()
    message(STATUS "the install is a prefix of bin/, include/, lib/ and share/doc/quarvel/")
    uninstall_and_check()
    return()
endif()

foreach(wanted include/quarvel.h ${LIBDIR}/libquarvel.so ${LIBDIR}/pkgconfig/quarvel.pc
        ${LIBDIR}/cmake/quarvel/quarvelConfig.cmake share/man/man3/quarvel.3 share/man/man3/quarvel_StartThread.3)
    if(NOT EXISTS ${prefix}/${wanted})
        message(FATAL_ERROR "not installed: ${wanted}")
    endif()
endforeach()

uninstall_and_check()
# Installed again, for the consumers.
install_to_scratch_prefix()
file(READ ${prefix}/${LIBDIR}/pkgconfig/quarvel.pc pc)
message(STATUS "quarvel.pc:\n${pc}")
