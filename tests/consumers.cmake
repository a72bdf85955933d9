# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The ways users take the library, each a row of the table below: one
# consumer project (consumers/package) built and tested with
# `ctest --build-and-test`, given how it takes quarvel and from where. The
# installs it builds against are tests of their own, CTest fixtures that
# `ctest -R <row>` runs first (install_test.cmake checks each as it makes
# it). The Windows ZIPs' and the Debian packages' consumers are their own
# tests still (zip_consumers_test.cmake, debian_package_test.cmake,
# debian_multiarch_test.cmake), as is the README's /usr/local install
# (install.ldconfig).
list(JOIN quarvel_artifact_check "|" quarvel_consumer_checker)
set(quarvel_installs ${CMAKE_CURRENT_BINARY_DIR}/installs)

# quarvel_add_consumer_test(name FIXTURE fixture|- FROM ways OPTIONS ...):
# the consumer project, taking quarvel the ways given (joined by ','), from
# the fixture's install (- for none), configured with the options.
function(quarvel_add_consumer_test name)
    cmake_parse_arguments(PARSE_ARGV 1 row "" "FIXTURE;FROM" "OPTIONS")
    set(environment)
    set(options)
    if(NOT row_FIXTURE STREQUAL "-")
        set(prefix ${quarvel_installs}/${row_FIXTURE}/prefix)
        set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
        if(row_FIXTURE STREQUAL "packaged")
            set(libdir ${prefix}/lib64)
            # (find_package looks in lib64 only on systems that use it,
            # which Debian does not.)
            list(APPEND options -Dquarvel_DIR=${libdir}/cmake/quarvel)
        endif()
        list(APPEND options -DCMAKE_PREFIX_PATH=${prefix} -DQUARVEL_LIBRARY_PATH=${libdir})
        set(environment PKG_CONFIG_PATH=${libdir}/pkgconfig)
    endif()
    add_test(NAME ${name}
        # (No build type chosen for the user's project but by the user.)
        COMMAND ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_TYPE
            ${CMAKE_CTEST_COMMAND} --build-and-test
                ${CMAKE_CURRENT_SOURCE_DIR}/consumers/package ${CMAKE_CURRENT_BINARY_DIR}/consumers/${name}
                --build-generator ${CMAKE_GENERATOR}
                --build-makeprogram ${CMAKE_MAKE_PROGRAM}
                --build-options
                    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                    -DQUARVEL_FROM=${row_FROM} -DQUARVEL_CHECKER=${quarvel_consumer_checker}
                    ${options} ${row_OPTIONS}
                --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure)
    set(fixtures quarvel_consumer_builds)
    if(NOT row_FIXTURE STREQUAL "-")
        list(APPEND fixtures quarvel_${row_FIXTURE})
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT 300 ENVIRONMENT "${environment}" FIXTURES_REQUIRED "${fixtures}")
endfunction()

# quarvel_add_install(fixture options...): the install named so, made by
# install_test.cmake into installs/<fixture>/prefix, as the fixture
# install.<fixture>.
function(quarvel_add_install fixture)
    add_test(NAME install.${fixture}
        COMMAND ${CMAKE_COMMAND}
            -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DWORK_DIR=${quarvel_installs}/${fixture}
            -DCONFIG=$<CONFIG>
            -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DGENERATOR=${CMAKE_GENERATOR}
            -DC_COMPILER=${CMAKE_C_COMPILER}
            -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
            ${ARGN}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/install_test.cmake)
    # (Every test that installs this build tree holds quarvel_install: the
    # installs share its install_manifest.txt, which the uninstall reads,
    # and the quarvel.pc written for the prefix.)
    set_tests_properties(install.${fixture} PROPERTIES
        TIMEOUT 300 FIXTURES_SETUP quarvel_${fixture} RESOURCE_LOCK quarvel_install)
endfunction()

# The manual pages as installed, whose examples a reader builds.
file(GLOB quarvel_pages RELATIVE ${PROJECT_SOURCE_DIR}/man ${PROJECT_SOURCE_DIR}/man/*.3)

# Installed with --prefix into scratch folders: not with an absolute libdir,
# which would put the library outside them; and in the native build, which
# runs its programs. A sanitized library needs its runtime, which a user's
# program does not bring.
if(NOT QUARVEL_INSTALL OR CMAKE_CROSSCOMPILING OR QUARVEL_SANITIZED OR WIN32
        OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR QUARVEL_C_LIBRARY STREQUAL "musl")
    return()
endif()

# Each row configures its build afresh, as a user's first build is: a
# cache left by an earlier run would keep what that run's quarvel wrote.
add_test(NAME consumers.fresh_builds COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/consumers)
set_tests_properties(consumers.fresh_builds PROPERTIES FIXTURES_SETUP quarvel_consumer_builds)
if(QUARVEL_LIBRARY_TYPE STREQUAL "SHARED")
    set(quarvel_prefix prefix)
    quarvel_add_install(prefix)
    quarvel_add_install(packaged -DPACKAGED=ON)
else()
    set(quarvel_prefix static_prefix)
    quarvel_add_install(static_prefix -DSTATIC=ON)
endif()
list(TRANSFORM quarvel_pages PREPEND ${quarvel_installs}/${quarvel_prefix}/prefix/share/man/man3/)
string(REPLACE ";" "," quarvel_pages "${quarvel_pages}")

if(QUARVEL_LIBRARY_TYPE STREQUAL "SHARED")
    # name                               FIXTURE   FROM                     OPTIONS
    quarvel_add_consumer_test(install.consumers
                                         FIXTURE prefix   FROM find_package,pkg-config
                                         OPTIONS -DQUARVEL_DOCUMENTS=${PROJECT_SOURCE_DIR}/README.md
                                                 "-DQUARVEL_README_OUTPUT=hello, world")
    quarvel_add_consumer_test(install.packaged_consumers
                                         FIXTURE packaged FROM find_package,pkg-config)
    quarvel_add_consumer_test(manuals.examples
                                         FIXTURE prefix   FROM pkg-config
                                         OPTIONS -DQUARVEL_DOCUMENTS=${quarvel_pages})
    quarvel_add_consumer_test(subproject.fetch_content
                                         FIXTURE -        FROM fetch_content
                                         OPTIONS -DQUARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR})
    quarvel_add_consumer_test(subproject.fetch_content_install
                                         FIXTURE -        FROM fetch_content
                                         OPTIONS -DQUARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DQUARVEL_INSTALL=ON)
else()
    quarvel_add_consumer_test(install.static_consumers
                                         FIXTURE static_prefix FROM find_package,pkg-config
                                         OPTIONS -DQUARVEL_STATIC=ON)
    quarvel_add_consumer_test(manuals.examples
                                         FIXTURE static_prefix FROM pkg-config
                                         OPTIONS -DQUARVEL_DOCUMENTS=${quarvel_pages})
    # A parent project that asks for static libraries gets quarvel's.
    quarvel_add_consumer_test(subproject.fetch_content_static
                                         FIXTURE -        FROM fetch_content
                                         OPTIONS -DQUARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                                                 -DBUILD_SHARED_LIBS=OFF -DQUARVEL_STATIC=ON)
endif()
