# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -DCPACK=... -DMULTIARCH=x86_64-linux-gnu
#       [-DTOOLCHAIN_FILE=... -DEMULATOR=cmd|arg|...] -P debian_package_test.cmake
# Builds the Debian packages from a configuration of their own (prefix /usr,
# as the deb preset) with a plain cpack, checks their control files, their
# symbols file against the packaged library (dpkg-gensymbols -c4: a symbol
# too many or too few fails) and the packages with lintian (no errors, no
# warnings), unpacks them into a scratch root (nothing is installed on the
# machine) and builds and runs the user program against that root with
# find_package(quarvel) and with pkg-config. A cross build (TOOLCHAIN_FILE)
# makes the packages of its own architecture, whose programs EMULATOR runs.
include(${CMAKE_CURRENT_LIST_DIR}/build_consumers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exports.cmake)

foreach(tool dpkg-deb dpkg-shlibdeps dpkg-gensymbols dpkg-architecture lintian file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
        message(STATUS "SKIPPED: ${tool} not found (Debian packages dpkg-dev, lintian, file)")
        return()
    endif()
endforeach()

# The architecture that the packages are for: the compiler's target, as
# dpkg names it.
run(${C_COMPILER} -dumpmachine)
string(STRIP "${last_output}" gnu_type)
run(${CMAKE_COMMAND} -E env CC=${C_COMPILER} dpkg-architecture -t${gnu_type} -qDEB_HOST_ARCH)
string(STRIP "${last_output}" architecture)

set(build ${WORK_DIR}/build)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})
set(toolchain)
if(TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
make_debian_packages(${build} ${toolchain}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

set(runtime_files
    usr/lib/${MULTIARCH}/libquarvel.so.1
    usr/share/doc/libquarvel1/copyright
    usr/share/doc/libquarvel1/changelog.Debian.gz
    usr/share/doc/libquarvel1/changelog.gz)
set(development_files
    usr/include/quarvel.h
    usr/lib/${MULTIARCH}/libquarvel.so
    usr/lib/${MULTIARCH}/cmake/quarvel/quarvelConfig.cmake
    usr/lib/${MULTIARCH}/pkgconfig/quarvel.pc
    usr/share/man/man3/quarvel.3.gz
    usr/share/man/man3/quarvel_StartThread.3.gz
    usr/share/doc/libquarvel-dev/copyright
    usr/share/doc/libquarvel-dev/changelog.Debian.gz
    usr/share/doc/libquarvel-dev/changelog.gz)

# expect_package(name section files...): the package is there, for the
# architecture, holds those files, and says what Debian needs of a multiarch
# library package.
function(expect_package name section)
    file(GLOB deb ${build}/${name}_*.deb)
    if(NOT deb)
        message(FATAL_ERROR "no ${name} package was made")
    endif()
    get_filename_component(file_name ${deb} NAME)
    run(dpkg-deb --field ${deb} Architecture Section Multi-Arch Depends)
    message(STATUS "${file_name}:\n${last_output}")
    if(NOT last_output MATCHES "Section: ${section}\n" OR NOT last_output MATCHES "Multi-Arch: same\n")
        message(FATAL_ERROR "${name}: Section ${section} and Multi-Arch: same wanted")
    endif()
    if(NOT last_output MATCHES "Architecture: ${architecture}\n" OR NOT file_name MATCHES "_${architecture}\\.deb$")
        message(FATAL_ERROR "${file_name}: Architecture ${architecture} wanted, for ${gnu_type}")
    endif()
    set(depends "${last_output}")
    set(package_root ${WORK_DIR}/${name})
    run(dpkg-deb -x ${deb} ${package_root})
    run(dpkg-deb -x ${deb} ${root})
    # The licence, as Debian's machine-readable copyright file says it.
    file(READ ${package_root}/usr/share/doc/${name}/copyright copyright)
    foreach(field "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
            "Files: \\*\nCopyright: [^\n]*the quarvel developers\nLicense: MIT\n" "License: MIT\n Permission is hereby granted")
        if(NOT copyright MATCHES "${field}")
            message(FATAL_ERROR "${name}: copyright lacks ${field}:\n${copyright}")
        endif()
    endforeach()
    # Nothing to do at install or removal but ldconfig, which dpkg's trigger runs.
    run(dpkg-deb -e ${deb} ${WORK_DIR}/${name}-control)
    foreach(script preinst postinst prerm postrm)
        if(EXISTS ${WORK_DIR}/${name}-control/${script})
            file(READ ${WORK_DIR}/${name}-control/${script} text)
            message(FATAL_ERROR "${name} has a ${script}:\n${text}")
        endif()
    endforeach()
    foreach(wanted IN LISTS ARGN)
        if(NOT EXISTS ${package_root}/${wanted} AND NOT IS_SYMLINK ${package_root}/${wanted})
            message(FATAL_ERROR "${name} lacks ${wanted}")
        endif()
    endforeach()
    set(deb ${deb} PARENT_SCOPE)
    set(depends "${depends}" PARENT_SCOPE)
endfunction()

expect_package(libquarvel1 libs ${runtime_files})
set(runtime_deb ${deb})
if(NOT depends MATCHES "Depends: (libc6 \\(>= [0-9.]+\\))")
    message(FATAL_ERROR "libquarvel1: no libc6 dependency")
endif()
set(libc_depends "${CMAKE_MATCH_1}")
# A cross build's dependency comes from the symbol versions that the library
# needs (cmake/debian/glibc_depends.cmake), a native one from dpkg-shlibdeps
# and the system's libc6 symbols files: here both must agree.
if(NOT TOOLCHAIN_FILE)
    include(${SOURCE_DIR}/cmake/debian/glibc_depends.cmake)
    find_program(READELF readelf REQUIRED)
    file(GLOB packaged_library ${WORK_DIR}/libquarvel1/usr/lib/${MULTIARCH}/libquarvel.so.1.*)
    quarvel_glibc_depends(from_versions ${READELF} ${packaged_library})
    if(NOT from_versions STREQUAL libc_depends)
        message(FATAL_ERROR "libquarvel1: dpkg-shlibdeps gives ${libc_depends}, the symbol versions "
            "${from_versions}: a cross build's packages would depend on the wrong libc6")
    endif()
    message(STATUS "libquarvel1: ${from_versions} from dpkg-shlibdeps and from the symbol versions alike")
endif()
# shlibs: the upstream version of the newest version node, no Debian revision.
list(GET QUARVEL_VERSION_NODES -1 newest_node)
quarvel_node_release(newest_release ${newest_node})
set(control ${WORK_DIR}/libquarvel1-control)
file(READ ${control}/shlibs shlibs)
if(NOT shlibs STREQUAL "libquarvel 1 libquarvel1 (>= ${newest_release})\n")
    message(FATAL_ERROR "libquarvel1: shlibs wanted \"libquarvel 1 libquarvel1 (>= ${newest_release})\":\n${shlibs}")
endif()
file(READ ${control}/triggers triggers)
if(NOT triggers MATCHES "(^|\n)activate-noawait ldconfig\n")
    message(FATAL_ERROR "libquarvel1: no ldconfig trigger:\n${triggers}")
endif()
# The symbols file against what the packaged library exports, as a
# maintainer's build checks it: any symbol added, lost or of another version
# fails, with dpkg-gensymbols's diff.
file(MAKE_DIRECTORY ${WORK_DIR}/gensymbols/debian)
file(TOUCH ${WORK_DIR}/gensymbols/debian/control)
file(GLOB packaged_library ${WORK_DIR}/libquarvel1/usr/lib/${MULTIARCH}/libquarvel.so.1.*)
execute_process(COMMAND dpkg-gensymbols -c4 -a${architecture} -plibquarvel1 -v${newest_release} -I${control}/symbols
        -e${packaged_library} -O${WORK_DIR}/gensymbols/symbols
    WORKING_DIRECTORY ${WORK_DIR}/gensymbols
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "libquarvel1: its symbols file is not what the library exports (${rc}):\n${out}${err}")
endif()
file(READ ${control}/symbols symbols)
message(STATUS "libquarvel1 symbols, as the library has them:\n${symbols}")
expect_package(libquarvel-dev libdevel ${development_files})
if(NOT depends MATCHES "Depends: libquarvel1 \\(= ")
    message(FATAL_ERROR "libquarvel-dev must depend on its own libquarvel1 version")
endif()
if(EXISTS ${WORK_DIR}/libquarvel-dev/usr/lib/${MULTIARCH}/libquarvel.so.1)
    message(FATAL_ERROR "libquarvel-dev carries the shared object of libquarvel1")
endif()

# Errors and warnings fail the test; what lintian says besides (info and
# pedantic tags, the overrides with their reasons) is shown. (With
# --show-overrides, lintian's --fail-on counts overridden tags too, so its
# output is read instead.)
execute_process(COMMAND lintian --display-info --pedantic --show-overrides ${runtime_deb} ${deb}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian:\n${out}")
if(rc GREATER 1 OR "\n${out}" MATCHES "\n[EW]: ")
    message(FATAL_ERROR "lintian found errors or warnings (${rc}):\n${out}\n${err}")
endif()

# quarvel.pc names the system's folders as they are, so that pkg-config
# leaves them out of every consumer's flags.
set(pc_file ${root}/usr/lib/${MULTIARCH}/pkgconfig/quarvel.pc)
file(STRINGS ${pc_file} prefix REGEX "^prefix=")
if(NOT prefix STREQUAL "prefix=/usr")
    message(FATAL_ERROR "quarvel.pc: prefix=/usr wanted, found ${prefix}")
endif()
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${root}/usr/lib/${MULTIARCH}/pkgconfig)
# The system folders as the target's pkg-config knows them (for another
# architecture, <triplet>-pkg-config of Debian's pkgconf).
set(ENV{PKG_CONFIG_SYSTEM_LIBRARY_PATH} /usr/lib/${MULTIARCH}:/lib/${MULTIARCH}:/usr/lib:/lib)
run(${PKG_CONFIG} --cflags --libs quarvel)
string(STRIP "${last_output}" flags)
if(NOT flags STREQUAL "-lquarvel")
    message(FATAL_ERROR "pkg-config --cflags --libs quarvel, with the package's quarvel.pc: \"${flags}\", only -lquarvel wanted")
endif()
message(STATUS "pkg-config --cflags --libs quarvel: ${flags}")

# Against the scratch root, pkg-config reads the root's .pc as a cross build
# does, and the programs find the library there as they would in
# /usr/lib/<triplet> (build_consumers: LD_LIBRARY_PATH).
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
if(TOOLCHAIN_FILE)
    # The toolchain confines find_package to the cross packages' root.
    build_consumers(${root}/usr ${root}/usr/lib/${MULTIARCH} ${root}/usr/lib/${MULTIARCH}/cmake/quarvel)
else()
    build_consumers(${root}/usr ${root}/usr/lib/${MULTIARCH})
endif()
