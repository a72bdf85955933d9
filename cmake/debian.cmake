# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Debian packages, by Debian's conventions for C libraries:
#   libquarvel1      the shared object in the multiarch folder, with symbols
#                    and shlibs files and its dependencies from dpkg-shlibdeps;
#   libquarvel-dev   header, the .so link, CMake package, quarvel.pc, man pages.
# Configure with -DQUARVEL_DEBIAN_PACKAGES=ON -DCMAKE_INSTALL_PREFIX=/usr
# (the deb preset), build, then cpack (needs dpkg-dev and file).
option(QUARVEL_DEBIAN_PACKAGES "Prepare the install for Debian packages (cpack makes them)" OFF)
if(NOT QUARVEL_DEBIAN_PACKAGES)
    return()
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(WARNING "Debian packages install into /usr, not ${CMAKE_INSTALL_PREFIX}")
endif()

set(quarvel_runtime_package libquarvel${PROJECT_VERSION_MAJOR})
set(QUARVEL_DEBIAN_VERSION ${PROJECT_VERSION}-1)
# What the build writes for the packages.
set(quarvel_debian_dir ${PROJECT_BINARY_DIR}/debian)
# Whoever builds packages for others puts their own name and address here.
set(QUARVEL_DEBIAN_MAINTAINER "quarvel developers <quarvel@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

set(CPACK_DEB_COMPONENT_INSTALL ON)
# One package per component, whatever the other generators group.
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARVEL_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE quarvel)
# A cross build's architecture (cmake/debian_cross.cmake); CPack would take
# the build machine's.
if(QUARVEL_DEBIAN_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUARVEL_DEBIAN_ARCH})
endif()
# The library's objects without their debug information; the DWARF stays
# in the build tree. Like dh_strip, also without the compilers' .comment
# notes, which nothing reads at run time.
set(CPACK_STRIP_FILES ON)
install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:quarvel>\"
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"objcopy failed on the installed library (\${rc})\")
    endif()"
    COMPONENT Runtime)
# The runtime package's dependencies, from dpkg-shlibdeps run on the library
# when cpack starts (cmake/debian/shlibdeps.cmake). CPack's own run of it
# would come with maintainer scripts that call ldconfig, which the trigger
# below does instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
file(GENERATE OUTPUT ${quarvel_debian_dir}/cpack_project.cmake CONTENT
    "set(quarvel_library \"$<TARGET_FILE:quarvel>\")\nset(quarvel_work_dir \"${quarvel_debian_dir}/shlibdeps\")
set(quarvel_cross_build ${CMAKE_CROSSCOMPILING})\nset(quarvel_readelf \"${CMAKE_READELF}\")
include(\"${CMAKE_CURRENT_LIST_DIR}/debian/shlibdeps.cmake\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${quarvel_debian_dir}/cpack_project.cmake)

# CPack has no setting for Multi-Arch; the field rides on the Section line.
# Both packages are co-installable for several architectures: everything
# architecture-specific is under the multiarch folder, the rest is identical.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${quarvel_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs\nMulti-Arch: same")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "quarvel runs one of the host program's own functions once, on a new
thread of the library's own, after an optional delay in milliseconds.
Its C interface is four functions on a thread object.
.
This package contains the shared library.")
# The control files of the runtime package, written from the export list
# (cmake/exports.cmake) rather than by CPack:
#   symbols  each function with the release that brought it, so programs
#            depend on the oldest libquarvel1 that has what they call;
#   shlibs   for tools that read no symbols file: the release of the newest
#            version node, the upstream version alone (CPack's own shlibs
#            would name the Debian revision too);
#   triggers ldconfig through dpkg's trigger, as Debian does it, so there
#            are no maintainer scripts at all.
set(quarvel_soname libquarvel.so.${PROJECT_VERSION_MAJOR})
quarvel_write_debian_symbols(${quarvel_debian_dir}/symbols ${quarvel_soname} ${quarvel_runtime_package} libquarvel-dev)
list(GET QUARVEL_VERSION_NODES -1 quarvel_newest_node)
quarvel_node_release(quarvel_newest_release ${quarvel_newest_node})
quarvel_write_if_changed(${quarvel_debian_dir}/shlibs
    "libquarvel ${PROJECT_VERSION_MAJOR} ${quarvel_runtime_package} (>= ${quarvel_newest_release})\n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${quarvel_debian_dir}/symbols
    ${quarvel_debian_dir}/shlibs
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# (The summary line is the project's description, common to both: CPack
# takes it from CPACK_PACKAGE_DESCRIPTION_SUMMARY.)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquarvel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${quarvel_runtime_package} (= ${QUARVEL_DEBIAN_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "quarvel runs one of the host program's own functions once, on a new
thread of the library's own, after an optional delay in milliseconds.
Its C interface is four functions on a thread object.
.
This package contains the header, the CMake package (quarvel::quarvel),
the pkg-config file and the manual pages.")

# The machine-readable copyright file, with the licence's text from LICENSE
# (from its permission notice on: the copyright line is a field of its own),
# each line indented and empty lines written as " .".
include(${CMAKE_CURRENT_LIST_DIR}/debian/licence_text.cmake)
quarvel_debian_licence_text(QUARVEL_DEBIAN_LICENSE_TEXT ${PROJECT_SOURCE_DIR}/LICENSE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${quarvel_debian_dir}/copyright @ONLY)

# Each package's own copyright, Debian changelog, upstream changelog and
# lintian overrides. The files are gzipped at configure time, without name
# or time stamp, so that rebuilt packages are identical.
# The Debian changelog's entry for this version is dated as CHANGELOG.md's
# section of it ("## [<version>] - YYYY-MM-DD"), at noon UTC, in the form
# Debian wants (RFC 5322: "Sat, 26 Dec 2026 12:00:00 +0000"); the weekday
# by Zeller's congruence.
string(REPLACE "." "\\." quarvel_version_pattern ${PROJECT_VERSION})
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md quarvel_release_heading
    REGEX "^## \\[${quarvel_version_pattern}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT quarvel_release_heading MATCHES "- (([0-9]+)-([0-9]+)-([0-9]+))$")
    message(FATAL_ERROR "CHANGELOG.md has no section \"## [${PROJECT_VERSION}] - <date>\": "
        "the Debian changelog's entry for the release takes its date from there")
endif()
set(QUARVEL_DEBIAN_RELEASE_DATE ${CMAKE_MATCH_1})
set(quarvel_day_of_month ${CMAKE_MATCH_4})
math(EXPR quarvel_year "${CMAKE_MATCH_2}")
math(EXPR quarvel_month "${CMAKE_MATCH_3}")
math(EXPR quarvel_day "${CMAKE_MATCH_4}")
set(quarvel_z_year ${quarvel_year})
set(quarvel_z_month ${quarvel_month})
if(quarvel_month LESS 3)
    math(EXPR quarvel_z_month "${quarvel_month} + 12")
    math(EXPR quarvel_z_year "${quarvel_year} - 1")
endif()
math(EXPR quarvel_weekday "(${quarvel_day} + (13 * (${quarvel_z_month} + 1)) / 5 + ${quarvel_z_year} % 100
    + (${quarvel_z_year} % 100) / 4 + ${quarvel_z_year} / 400 + 5 * (${quarvel_z_year} / 100)) % 7")
set(quarvel_weekdays Sat Sun Mon Tue Wed Thu Fri)
list(GET quarvel_weekdays ${quarvel_weekday} quarvel_weekday)
set(quarvel_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR quarvel_month_index "${quarvel_month} - 1")
list(GET quarvel_months ${quarvel_month_index} quarvel_month_name)
set(QUARVEL_DEBIAN_CHANGELOG_DATE
    "${quarvel_weekday}, ${quarvel_day_of_month} ${quarvel_month_name} ${quarvel_year} 12:00:00 +0000")
find_program(QUARVEL_GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${quarvel_debian_dir}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${quarvel_debian_dir}/changelog COPYONLY)
foreach(changelog changelog.Debian changelog)
    execute_process(COMMAND ${QUARVEL_GZIP} -9nc ${quarvel_debian_dir}/${changelog}
        OUTPUT_FILE ${quarvel_debian_dir}/${changelog}.gz
        RESULT_VARIABLE quarvel_gzip_result)
    if(NOT quarvel_gzip_result EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${changelog} (${quarvel_gzip_result})")
    endif()
endforeach()
foreach(component_and_package "Runtime;${quarvel_runtime_package}" "Development;libquarvel-dev")
    list(GET component_and_package 0 component)
    list(GET component_and_package 1 package)
    install(FILES ${quarvel_debian_dir}/copyright ${quarvel_debian_dir}/changelog.Debian.gz
            ${quarvel_debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        COMPONENT ${component})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME ${package}
        COMPONENT ${component})
endforeach()
