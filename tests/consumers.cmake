# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The ways users take the library, each a row of the table below: one
# consumer project (consumers/package) built and tested with
# `ctest --build-and-test`, given how it takes quarvel and from where. The
# installs it builds against are tests of their own, CTest fixtures that
# `ctest -R <row>` runs first (install_test.cmake checks each as it makes
# it; on Windows, the ZIPs unpacked by checks/unpack_zip.cmake, and
# mingw-w64's static install by checks/windows_static_install.cmake). A
# Windows row builds with a toolchain file, this build's or the other
# linker dialect's, and runs its programs under Wine. The Debian packages'
# rows build against a root: package.debian unpacks the packages into one,
# package.multiarch installs the two architectures' side by side in a
# Debian root, where those rows' builds run. Which builds have rows: the
# family consumers of families.cmake, and for the Debian packages the
# family packages. The README's /usr/local install is a test of its own
# (install.ldconfig).
list(JOIN quarvel_artifact_check "|" quarvel_consumer_checker)
set(quarvel_installs ${CMAKE_CURRENT_BINARY_DIR}/installs)

# quarvel_add_consumer_test(name FIXTURE fixture|- [FOLDER folder]
#                           [ROOT|SYSTEM] [TOOLCHAIN file] FROM ways
#                           [NEEDS variable...] [RUNNER command...] OPTIONS ...):
# the consumer project, taking quarvel the ways given (joined by ','), from
# the fixture's install (- for none; FOLDER: the prefix is that folder of
# it), configured with the options, and built with the toolchain file given
# (a cross build's own by default). ROOT: the fixture is a system's root
# (installs/<fixture>/root), quarvel in its /usr as Debian lays it out,
# read by pkg-config as a sysroot. SYSTEM: the fixture installed quarvel as
# the system's own where the row's build runs (RUNNER: the command that
# runs it there, with the compilers that the options name), so nothing
# says where it is. NEEDS: as quarvel_add_tool_test's, for what the
# fixture needs.
function(quarvel_add_consumer_test name)
    cmake_parse_arguments(PARSE_ARGV 1 row "ROOT;SYSTEM" "FIXTURE;FOLDER;FROM;TOOLCHAIN" "OPTIONS;NEEDS;RUNNER")
    set(environment)
    set(options)
    set(fixtures quarvel_consumer_builds)
    set(timeout 300)
    if(row_SYSTEM)
        list(APPEND fixtures quarvel_${row_FIXTURE})
    elseif(NOT row_FIXTURE STREQUAL "-")
        set(prefix ${quarvel_installs}/${row_FIXTURE}/prefix)
        if(row_FOLDER)
            set(prefix ${prefix}/${row_FOLDER})
        endif()
        set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
        if(row_ROOT)
            set(root ${quarvel_installs}/${row_FIXTURE}/root)
            set(prefix ${root}/usr)
            set(libdir ${prefix}/lib/${CMAKE_LIBRARY_ARCHITECTURE})
            # pkg-config as a cross build runs it: the .pc's paths under the
            # root, the system's folders (left out of the flags) as the
            # target's pkg-config knows them.
            list(APPEND environment PKG_CONFIG_SYSROOT_DIR=${root}
                "PKG_CONFIG_SYSTEM_LIBRARY_PATH=/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}:/lib/${CMAKE_LIBRARY_ARCHITECTURE}:/usr/lib:/lib")
            if(CMAKE_CROSSCOMPILING)
                # (The toolchain confines find_package to the cross packages' root.)
                list(APPEND options -Dquarvel_DIR=${libdir}/cmake/quarvel)
            endif()
        endif()
        if(row_FIXTURE STREQUAL "packaged")
            set(libdir ${prefix}/lib64)
            # (find_package looks in lib64 only on systems that use it,
            # which Debian does not.)
            list(APPEND options -Dquarvel_DIR=${libdir}/cmake/quarvel)
        endif()
        list(APPEND options -DCMAKE_PREFIX_PATH=${prefix})
        if(WIN32)
            # The folder itself, as the ZIP's README says: a cross
            # toolchain's find root would move CMAKE_PREFIX_PATH into it. And
            # pkg-config kept out of this machine's own folders.
            list(APPEND options -Dquarvel_DIR=${libdir}/cmake/quarvel)
            set(environment PKG_CONFIG_LIBDIR=${libdir}/pkgconfig)
        else()
            list(APPEND options -DQUARVEL_LIBRARY_PATH=${libdir})
            list(APPEND environment PKG_CONFIG_PATH=${libdir}/pkgconfig)
        endif()
        list(APPEND fixtures quarvel_${row_FIXTURE})
    endif()
    set(compilers -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
    if(row_SYSTEM)
        set(compilers)
    elseif(row_TOOLCHAIN)
        set(compilers -DCMAKE_TOOLCHAIN_FILE=${row_TOOLCHAIN})
    elseif(CMAKE_CROSSCOMPILING AND CMAKE_TOOLCHAIN_FILE)
        set(compilers -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
    endif()
    # Windows programs run in the Wine session of the suite.
    if(CMAKE_CROSSCOMPILING AND WIN32)
        list(APPEND fixtures wine)
        list(APPEND environment WINEPREFIX=${QUARVEL_WINEPREFIX})
        set(timeout 600)
    endif()
    quarvel_add_tool_test(NAME ${name} NEEDS ${row_NEEDS}
        # (No build type chosen for the user's project but by the user.)
        COMMAND ${row_RUNNER} ${CMAKE_COMMAND} -E env --unset=CMAKE_BUILD_TYPE
            ${CMAKE_CTEST_COMMAND} --build-and-test
                ${CMAKE_CURRENT_SOURCE_DIR}/consumers/package ${CMAKE_CURRENT_BINARY_DIR}/consumers/${name}
                --build-generator ${CMAKE_GENERATOR}
                --build-makeprogram ${CMAKE_MAKE_PROGRAM}
                --build-options
                    ${compilers}
                    -DQUARVEL_FROM=${row_FROM} -DQUARVEL_CHECKER=${quarvel_consumer_checker}
                    ${options} ${row_OPTIONS}
                --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure)
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${timeout} ENVIRONMENT "${environment}" FIXTURES_REQUIRED "${fixtures}")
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

# quarvel_add_fresh_builds(): the fixture that the rows require. Each row
# configures its build afresh, as a user's first build is: a cache left by an
# earlier run would keep what that run's quarvel wrote.
function(quarvel_add_fresh_builds)
    add_test(NAME consumers.fresh_builds COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/consumers)
    set_tests_properties(consumers.fresh_builds PROPERTIES FIXTURES_SETUP quarvel_consumer_builds)
endfunction()

# quarvel_add_zip(fixture build_dir): the Windows ZIP of that build tree,
# packed with CPack and unpacked into installs/<fixture>/prefix, by the test
# package.unpack.<name>, the fixture's name without its zip_.
function(quarvel_add_zip fixture build_dir)
    string(REGEX REPLACE "^zip_" "" zip ${fixture})
    add_test(NAME package.unpack.${zip}
        COMMAND ${CMAKE_COMMAND}
            -DCPACK=${CMAKE_CPACK_COMMAND}
            -DBUILD_DIR=${build_dir}
            -DWORK_DIR=${quarvel_installs}/${fixture}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/unpack_zip.cmake)
    set_tests_properties(package.unpack.${zip} PROPERTIES TIMEOUT 300 FIXTURES_SETUP quarvel_${fixture})
endfunction()

# quarvel_manual_pages(out fixture): the manual pages as the fixture's
# install has them, whose examples a reader builds, joined by ','.
function(quarvel_manual_pages out fixture)
    file(GLOB pages RELATIVE ${PROJECT_SOURCE_DIR}/man ${PROJECT_SOURCE_DIR}/man/*.3)
    list(TRANSFORM pages PREPEND ${quarvel_installs}/${fixture}/prefix/share/man/man3/)
    string(REPLACE ";" "," pages "${pages}")
    set(${out} "${pages}" PARENT_SCOPE)
endfunction()

quarvel_add_fresh_builds()

# Windows: the ZIPs' folders, mingw-w64's static library and the
# subproject, each taken as a Windows user takes it (what the consumer
# project checks there: consumers/package/windows.cmake).
if(WIN32)
    # The DLL that a subproject builds, checked as this build's: its exports,
    # and its imports of the toolchain's C runtime, the one flavour that a
    # subproject builds.
    get_target_property(quarvel_subproject_crt quarvel QUARVEL_TOOLCHAIN_CRT)
    set(quarvel_dll_checks --crt=${quarvel_subproject_crt} --bits=${CMAKE_SIZEOF_VOID_P} ${quarvel_interface_arguments})
    string(REPLACE ";" "|" quarvel_dll_checks "${quarvel_dll_checks}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(quarvel_bits 32)
        set(quarvel_gnu_toolchain ${PROJECT_SOURCE_DIR}/cmake/toolchains/i686-w64-mingw32.cmake)
    else()
        set(quarvel_bits 64)
        set(quarvel_gnu_toolchain ${PROJECT_SOURCE_DIR}/cmake/toolchains/x86_64-w64-mingw32.cmake)
    endif()
endif()
if(quarvel_msvc_dialect)
    # The ZIPs of this architecture, this build's and the mingw-w64 build's
    # (QUARVEL_MINGW_BUILD_DIR), each taken by a user of each linker dialect
    # from the folder that the ZIP's README points them to: MSVC's (clang-cl,
    # lld-link) from ucrt/, with quarvel.lib and the README's cl line; GNU's
    # (mingw-w64) from msvcrt/, with libquarvel.dll.a and the README's
    # example built by its MinGW command and run.
    set(quarvel_zips win${quarvel_bits}-msvc ${PROJECT_BINARY_DIR})
    if(QUARVEL_MINGW_BUILD_DIR)
        list(APPEND quarvel_zips win${quarvel_bits} ${QUARVEL_MINGW_BUILD_DIR})
    endif()
    get_target_property(quarvel_system_libraries quarvel_msvc_import_libraries QUARVEL_HOST_LIBRARIES_ucrt)
    string(REPLACE ";" "," quarvel_system_libraries "${quarvel_system_libraries}")
    set(quarvel_msvc_linker TOOLCHAIN ${CMAKE_TOOLCHAIN_FILE} FROM find_package
        OPTIONS -DCMAKE_BUILD_TYPE=Release -DQUARVEL_SYSTEM_LIBRARIES=${quarvel_system_libraries})
    set(quarvel_gnu_linker TOOLCHAIN ${quarvel_gnu_toolchain} FROM find_package
        OPTIONS -DCMAKE_BUILD_TYPE=Release)
    while(QUARVEL_PACKAGE AND quarvel_zips)
        list(POP_FRONT quarvel_zips zip tree)
        quarvel_add_zip(zip_${zip} ${tree})
        set(root ${quarvel_installs}/zip_${zip}/prefix)
        # name                            FIXTURE          FOLDER         dialect, OPTIONS
        quarvel_add_consumer_test(package.consumers.${zip}.msvc
                                          FIXTURE zip_${zip} FOLDER ucrt   ${quarvel_msvc_linker}
                                                  -DQUARVEL_IMPORT_LIBRARY=${root}/ucrt/lib/quarvel.lib
                                                  -DQUARVEL_ZIP_README=${root}/README.md)
        quarvel_add_consumer_test(package.consumers.${zip}.gnu
                                          FIXTURE zip_${zip} FOLDER msvcrt ${quarvel_gnu_linker}
                                                  -DQUARVEL_IMPORT_LIBRARY=${root}/msvcrt/lib/libquarvel.dll.a
                                                  -DQUARVEL_ZIP_README=${root}/README.md
                                                  "-DQUARVEL_README_OUTPUT=hello, world")
    endwhile()
    # A Debug parent, whose flags and options would bring in run-time checks.
    if(QUARVEL_PE_OBJDUMP)
        quarvel_add_consumer_test(subproject.fetch_content.debug
                                          FIXTURE -        FROM fetch_content
                                          OPTIONS -DQUARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Debug
                                                  -DQUARVEL_SYSTEM_LIBRARIES=${quarvel_system_libraries}
                                                  -DQUARVEL_PARENT_COMPILE_OPTIONS=/RTCsu,/JMC
                                                  "-DQUARVEL_DLL_CHECK_OPTIONS=${quarvel_dll_checks}|--objdump=${QUARVEL_PE_OBJDUMP}")
    else()
        quarvel_add_skipped_test(subproject.fetch_content.debug
            "${quarvel_mingw_prefix}objdump not found (Debian package ${quarvel_mingw_binutils})")
    endif()
elseif(WIN32)
    quarvel_add_consumer_test(subproject.fetch_content.release
                                          FIXTURE -        FROM fetch_content
                                          OPTIONS -DQUARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
                                                  "-DQUARVEL_DLL_CHECK_OPTIONS=${quarvel_dll_checks}|--objdump=${CMAKE_OBJDUMP}")
    # mingw-w64's static libquarvel.a, built and installed as its users take
    # it (checks/windows_static_install.cmake), then linked -static with
    # find_package and with `pkg-config --static`.
    add_test(NAME install.static_prefix
        COMMAND ${CMAKE_COMMAND}
            -DWORK_DIR=${quarvel_installs}/static_prefix
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DGENERATOR=${CMAKE_GENERATOR}
            -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
            -DNM=${CMAKE_NM}
            -DPYTHON3=${QUARVEL_PYTHON3}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/windows_static_install.cmake)
    set_tests_properties(install.static_prefix PROPERTIES TIMEOUT 300 FIXTURES_SETUP quarvel_static_prefix)
    quarvel_add_consumer_test(install.static_consumers
                                          FIXTURE static_prefix FROM find_package,pkg-config
                                          OPTIONS -DCMAKE_BUILD_TYPE=Release -DQUARVEL_STATIC=ON)

# Linux: installs into scratch prefixes (which families.cmake says builds
# make), and the source tree.
elseif(quarvel_runs_consumers AND NOT quarvel_static)
    quarvel_add_install(prefix)
    quarvel_add_install(packaged -DPACKAGED=ON)
    quarvel_manual_pages(quarvel_pages prefix)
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
elseif(quarvel_runs_consumers)
    quarvel_add_install(static_prefix -DSTATIC=ON)
    quarvel_manual_pages(quarvel_pages static_prefix)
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

# Debian's packages of this build's architecture, made, checked and
# unpacked into a root (package.debian, the fixture debian), and a user's
# program built against that root: in the native build and in each cross
# build of glibc, which runs its programs under the emulator, or for i386
# with the cross packages' loader and C library, as this machine need have
# no i386 loader of its own.
if(quarvel_runs_packages AND quarvel_linux)
    find_program(QUARVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
    find_program(QUARVEL_DPKG_GENSYMBOLS dpkg-gensymbols)
    find_program(QUARVEL_DPKG_ARCHITECTURE dpkg-architecture)
    find_program(QUARVEL_LINTIAN lintian)
    find_program(QUARVEL_FILE file)
    set(quarvel_debian_tools QUARVEL_DPKG_SHLIBDEPS QUARVEL_DPKG_GENSYMBOLS QUARVEL_DPKG_ARCHITECTURE
        QUARVEL_LINTIAN QUARVEL_FILE)
    set(quarvel_debian ${quarvel_installs}/debian)
    quarvel_add_tool_test(NAME package.debian NEEDS ${quarvel_debian_tools}
        COMMAND ${CMAKE_COMMAND}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DWORK_DIR=${quarvel_debian}
            -DC_COMPILER=${CMAKE_C_COMPILER}
            -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
            -DCPACK=${CMAKE_CPACK_COMMAND}
            -DMULTIARCH=${CMAKE_LIBRARY_ARCHITECTURE}
            -DTOOLCHAIN_FILE=$<$<BOOL:${CMAKE_CROSSCOMPILING}>:${CMAKE_TOOLCHAIN_FILE}>
            -DPYTHON3=${QUARVEL_PYTHON3} -DARTIFACT_CHECK=${quarvel_artifact_check_script}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/debian_package_test.cmake)
    set_tests_properties(package.debian PROPERTIES TIMEOUT 300 FIXTURES_SETUP quarvel_debian)

    set(quarvel_debian_options)
    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR AND QUARVEL_TARGET_LOADER)
        # The cross packages' loader runs the programs, with their C
        # library; the toolchain's loader and rpath, which are for this
        # build's own tests, are no part of a user's program.
        list(APPEND quarvel_debian_options -DQUARVEL_RUNNER=${QUARVEL_TARGET_LOADER}
            -DQUARVEL_RUNTIME_PATH=${QUARVEL_TARGET_ROOT}/lib -DCMAKE_EXE_LINKER_FLAGS=)
    endif()
    # name                               FIXTURE        FROM                     OPTIONS
    quarvel_add_consumer_test(package.debian_consumers
                                         FIXTURE debian ROOT FROM find_package,pkg-config
                                         NEEDS ${quarvel_debian_tools}
                                         OPTIONS ${quarvel_debian_options})

    # The i386 packages beside this x86-64 machine's own amd64 ones, in a
    # Debian root of the test's own (package.multiarch, the fixture
    # multiarch: needs root), and a user's program built in that root
    # against each architecture's, the library found where the system keeps
    # it. (debian_multiarch_test.cmake runs the rows' builds in the root,
    # with the consumer project and the rows' build folders at their own
    # paths there; the root has no python3 for the artifact checker.)
    if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu"
            AND CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
        set(quarvel_cache_dir /var/cache/quarvel)
        if(DEFINED ENV{QUARVEL_CACHE_DIR})
            set(quarvel_cache_dir $ENV{QUARVEL_CACHE_DIR})
        endif()
        set(quarvel_multiarch
            -DWORK_DIR=${quarvel_installs}/multiarch -DCACHE_DIR=${quarvel_cache_dir}
            -DPYTHON3=${QUARVEL_PYTHON3} -DARTIFACT_CHECK=${quarvel_artifact_check_script})
        set(quarvel_multiarch_script ${CMAKE_CURRENT_SOURCE_DIR}/checks/debian_multiarch_test.cmake)
        add_test(NAME package.multiarch
            COMMAND ${CMAKE_COMMAND} -DSTEP=install ${quarvel_multiarch}
                -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                -DCPACK=${CMAKE_CPACK_COMMAND}
                -DFOREIGN_PACKAGES=${quarvel_debian}/build
                -P ${quarvel_multiarch_script})
        set_tests_properties(package.multiarch PROPERTIES TIMEOUT 1500
            FIXTURES_REQUIRED quarvel_debian FIXTURES_SETUP quarvel_multiarch SKIP_REGULAR_EXPRESSION "SKIPPED: ")
        add_test(NAME package.multiarch_purged
            COMMAND ${CMAKE_COMMAND} -DSTEP=remove ${quarvel_multiarch} -P ${quarvel_multiarch_script})
        set_tests_properties(package.multiarch_purged PROPERTIES
            FIXTURES_CLEANUP quarvel_multiarch SKIP_REGULAR_EXPRESSION "SKIPPED: ")
        set(quarvel_in_multiarch_root ${CMAKE_COMMAND} -DSTEP=run ${quarvel_multiarch}
            "-DBIND=${CMAKE_CURRENT_SOURCE_DIR}/consumers|${CMAKE_CURRENT_BINARY_DIR}/consumers"
            -P ${quarvel_multiarch_script} --)
        # (Full paths: find_program takes a bare name given with -D for a
        # path in the build folder.)
        foreach(quarvel_arch_compiler_pkg_config
                "amd64;cc;/usr/bin/pkg-config;x86_64-linux-gnu"
                "i386;i686-linux-gnu-gcc;/usr/bin/i686-linux-gnu-pkg-config;i386-linux-gnu")
            list(GET quarvel_arch_compiler_pkg_config 0 quarvel_arch)
            list(GET quarvel_arch_compiler_pkg_config 1 quarvel_arch_compiler)
            list(GET quarvel_arch_compiler_pkg_config 2 quarvel_arch_pkg_config)
            list(GET quarvel_arch_compiler_pkg_config 3 quarvel_arch_triplet)
            quarvel_add_consumer_test(package.multiarch_${quarvel_arch}_consumers
                FIXTURE multiarch SYSTEM FROM find_package,pkg-config
                RUNNER ${quarvel_in_multiarch_root}
                OPTIONS -DCMAKE_C_COMPILER=${quarvel_arch_compiler} -DPKG_CONFIG=${quarvel_arch_pkg_config}
                    -DQUARVEL_CHECKER= -DQUARVEL_LOADS=lib/${quarvel_arch_triplet}/libquarvel.so.1)
            # (One mount of the run's overlay at a time.)
            set_tests_properties(package.multiarch_${quarvel_arch}_consumers PROPERTIES
                SKIP_REGULAR_EXPRESSION "SKIPPED: " RESOURCE_LOCK quarvel_multiarch_overlay)
        endforeach()
    endif()
endif()
