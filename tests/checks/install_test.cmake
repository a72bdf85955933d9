# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCONFIG=...
#       -DC_COMPILER=... -DREADME=... -DSOURCE_DIR=... -DGENERATOR=...
#       -DCXX_COMPILER=... [-DLIBDIR=lib] -P install_test.cmake
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -DSOURCE_DIR=...
#       -DWINDOWS=ON [-DMANUALS=ON] -P install_test.cmake
# Installs the build into a fresh prefix, then builds and runs a small user
# program against it twice: with find_package(quarvel) and with pkg-config;
# and the README's example, as written there and built with its command.
# None has an rpath: the programs find the library as the README says for a
# prefix of one's own, through LD_LIBRARY_PATH, and not without it. Then the
# same two consumers against a library configured as packagers do, with an
# absolute libdir. A Windows build's install (WINDOWS) is a prefix as
# MSYS2's or Fedora's mingw packages lay it out, exactly: bin/, include/,
# lib/, the licence, the changelog and the manual pages (MANUALS, when the
# build could render them) under share/doc/quarvel/, none of the ZIP's top
# files.
# Last, the uninstall target takes away every file and folder the install
# made, and nothing else.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
install_to_scratch_prefix()

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
message(STATUS "installed:\n  ${installed}")

# uninstall_and_check(): runs the uninstall target, after putting a file of
# someone else's into a folder that the install shares; that file alone
# stays, in its folder.
function(uninstall_and_check)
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

include(${CMAKE_CURRENT_LIST_DIR}/build_consumers.cmake)
build_consumers(${prefix} ${prefix}/${LIBDIR})
set(flags ${pkg_config_flags})

# The README's example compiles as written and does what it says.
include(${CMAKE_CURRENT_LIST_DIR}/readme_example.cmake)
readme_example(${README} ${WORK_DIR}/readme_example.c)
run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${WORK_DIR}/readme_example.c ${flags}
    -o ${WORK_DIR}/readme_example)
expect_no_rpath(${WORK_DIR}/readme_example)
# Until the loader is told where the library is, the program does not start.
execute_process(COMMAND ${WORK_DIR}/readme_example RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "libquarvel\\.so\\.1")
    message(FATAL_ERROR "the README example started with the library in a prefix the loader does not know (${rc}): ${err}")
endif()
message(STATUS "README example, loader not told: ${err}")
run_with_library(${prefix}/${LIBDIR} ${WORK_DIR}/readme_example)
if(NOT last_output STREQUAL "hello, world\n")
    message(FATAL_ERROR "README example printed: ${last_output}")
endif()
message(STATUS "README example: ${last_output}")

uninstall_and_check()

# As packagers configure it: an absolute libdir, the headers relative to the
# prefix. Only the library is built, with this build's compilers.
set(packaged ${WORK_DIR}/packaged)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/packaged-build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${CONFIG}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_INSTALL_PREFIX=${packaged}
    -DCMAKE_INSTALL_LIBDIR=${packaged}/lib64
    -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF
    -DQUARVEL_PACKAGE=OFF)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/packaged-build --config ${CONFIG})
run(${CMAKE_COMMAND} --install ${WORK_DIR}/packaged-build --config ${CONFIG})
# find_package looks in lib64 only on systems that use it, which Debian does not.
build_consumers(${packaged} ${packaged}/lib64 ${packaged}/lib64/cmake/quarvel)
