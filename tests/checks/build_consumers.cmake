# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# build_consumers(prefix libdir [package_dir]): builds the user program in
# CONSUMER_DIR against the quarvel installed under prefix, once with
# find_package(quarvel) (from package_dir, if find_package would not look
# there) and once with pkg-config, into WORK_DIR/<prefix's name>-consumers,
# both as a user builds them (no rpath of ours), and runs both with libdir
# made known to the dynamic loader through LD_LIBRARY_PATH, the README's way
# for a prefix that the loader does not search. Leaves pkg-config's flags in
# pkg_config_flags. With PKG_CONFIG_SYSROOT_DIR set, pkg-config reads the
# .pc files as a cross build does: their paths lie under that folder. For
# another architecture, TOOLCHAIN_FILE is the CMake toolchain that builds
# for it and EMULATOR (its words joined by '|') runs its programs, with
# TARGET_LIBRARY_PATH, if given, where its C library is. (The Debian
# packages' tests use it; the other ways users take the library are the
# table of tests/consumers.cmake.)
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
string(REPLACE "|" ";" consumer_emulator "${EMULATOR}")
set(consumer_toolchain)
if(TOOLCHAIN_FILE)
    set(consumer_toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

# run_with_library(libdir program...): runs the program with the library
# from libdir, as run() does.
function(run_with_library libdir)
    set(path ${libdir})
    if(TARGET_LIBRARY_PATH)
        string(APPEND path ":${TARGET_LIBRARY_PATH}")
    endif()
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${path} ${consumer_emulator} ${ARGN})
    set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

# expect_no_rpath(program): the program says nothing of where the library
# is, so the loader finds it the way it finds it for users.
# (PYTHON3 and ARTIFACT_CHECK: artifact_check.py's elf-no-rpath.)
function(expect_no_rpath program)
    run(${PYTHON3} ${ARTIFACT_CHECK} elf-no-rpath ${program})
endfunction()

# pkg_config_flags(libdir out_var): what `pkg-config --cflags --libs quarvel`
# gives for the quarvel.pc in libdir/pkgconfig, as a list of arguments.
function(pkg_config_flags libdir out_var)
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
    run(${PKG_CONFIG} --cflags --libs quarvel)
    string(STRIP "${last_output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${out_var} "${flags}" PARENT_SCOPE)
endfunction()

function(build_consumers prefix libdir)
    get_filename_component(name ${prefix} NAME)
    set(build ${WORK_DIR}/${name}-consumers)
    set(package_dir)
    if(ARGC GREATER 2)
        set(package_dir -Dquarvel_DIR=${ARGV2})
    endif()

    # With CMake, as it builds by default.
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build}/cmake
        -DCMAKE_PREFIX_PATH=${prefix} ${package_dir} -DCMAKE_C_COMPILER=${C_COMPILER} ${consumer_toolchain})
    run(${CMAKE_COMMAND} --build ${build}/cmake)
    run_with_library(${libdir} ${build}/cmake/consumer)
    message(STATUS "${name}, find_package: ${last_output}")

    # With pkg-config.
    file(READ ${libdir}/pkgconfig/quarvel.pc pc)
    message(STATUS "${name}, quarvel.pc:\n${pc}")
    pkg_config_flags(${libdir} flags)
    run(${C_COMPILER} -std=c11 ${CONSUMER_DIR}/consumer.c ${flags} -o ${build}/pkg-config-consumer)
    expect_no_rpath(${build}/pkg-config-consumer)
    run_with_library(${libdir} ${build}/pkg-config-consumer)
    message(STATUS "${name}, pkg-config: ${last_output}")
    set(pkg_config_flags "${flags}" PARENT_SCOPE)
endfunction()
