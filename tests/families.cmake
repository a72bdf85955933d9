# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The families of tests, and the kinds of build that run each: the one table
# that decides which tests a build lists. A build's kind is what it is made
# for and how (system, C library, cross, sanitizer, static, MSVC's dialect)
# and what it was asked to make; never what this machine has installed
# (a missing tool makes a test skip: testing.cmake). Each family's tests are
# registered under if(quarvel_runs_<family>). The build matrix
# (CMakePresets.json) says which families each preset runs; the test
# command's configure of each preset stops if the two disagree, so that the
# matrix stays true. (Other configures of a preset may change what it runs:
# the release command's, without tests, or a user's -D options.)
#
# The kinds, as the table's conditions name them.
# quarvel_build_kind(kind condition...): ON where the condition (an if()
# expression) holds for this build, OFF elsewhere.
macro(quarvel_build_kind kind)
    if(${ARGN})
        set(${kind} ON)
    else()
        set(${kind} OFF)
    endif()
endmacro()
quarvel_build_kind(quarvel_linux CMAKE_SYSTEM_NAME STREQUAL "Linux")
quarvel_build_kind(quarvel_musl QUARVEL_C_LIBRARY STREQUAL "musl")
quarvel_build_kind(quarvel_glibc QUARVEL_C_LIBRARY STREQUAL "glibc")
quarvel_build_kind(quarvel_static QUARVEL_LIBRARY_TYPE STREQUAL "STATIC")
quarvel_build_kind(quarvel_sanitized QUARVEL_SANITIZED)
quarvel_build_kind(quarvel_cross CMAKE_CROSSCOMPILING)
# (Linux programs of another architecture run by qemu-user; i386's run as
# they are, on this kernel.)
quarvel_build_kind(quarvel_emulated quarvel_linux AND CMAKE_CROSSCOMPILING_EMULATOR)
quarvel_build_kind(quarvel_msvc_dialect MSVC)
# The suite for quarvel.dll is the DLL's; a static library from mingw-w64 is
# built and taken as its users take it by the DLL builds' consumers.
quarvel_build_kind(quarvel_windows_static WIN32 AND quarvel_static)
quarvel_build_kind(quarvel_windows_gnu WIN32 AND NOT quarvel_msvc_dialect AND NOT quarvel_windows_static)
# This machine's own Linux build of the shared library, unsanitized: the
# one build that runs what is about the project rather than the binary.
quarvel_build_kind(quarvel_native
    quarvel_linux AND NOT quarvel_cross AND NOT quarvel_sanitized AND NOT quarvel_static AND NOT quarvel_musl)
# Installed with --prefix into scratch folders, so not with an absolute
# libdir, which would put the library outside them.
quarvel_build_kind(quarvel_installs_relocatable QUARVEL_INSTALL AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
quarvel_build_kind(quarvel_any_tests QUARVEL_BUILD_TESTS)

set(quarvel_test_families)

# quarvel_test_family(family condition...): the family runs in the builds
# for which the condition (an if() expression of the kinds above) holds.
macro(quarvel_test_family family)
    quarvel_build_kind(quarvel_runs_${family} ${ARGN})
    if(quarvel_runs_${family})
        list(APPEND quarvel_test_families ${family})
    endif()
endmacro()

# family     tests (CTest names)                      the builds that run it
#
# suites     the GoogleTest suites, one test a case
quarvel_test_family(suites
    quarvel_any_tests AND NOT quarvel_msvc_dialect AND NOT quarvel_musl AND NOT quarvel_windows_static)
# c_suites   host.* C programs that carry the suites' checks where no C++
#            standard library builds GoogleTest (musl_tests.cmake)
quarvel_test_family(c_suites
    quarvel_any_tests AND quarvel_musl)
# hosts      host.*, demo: C hosts that load or link the library, in the
#            layouts, sandboxes and signals that hosts bring
quarvel_test_family(hosts
    quarvel_any_tests AND NOT quarvel_msvc_dialect AND NOT quarvel_windows_static)
# binary     binary.*: exports, imports, loader flags, hardening, ABI,
#            import library, of this toolchain's binary
quarvel_test_family(binary
    quarvel_any_tests AND NOT quarvel_msvc_dialect AND NOT quarvel_windows_static)
# windows    host.*.<runtime>, install.*, subproject.*: each C runtime's
#            flavour, a prefix install, mingw-w64's static library and a
#            FetchContent parent (windows_crt_tests.cmake)
quarvel_test_family(windows
    quarvel_any_tests AND quarvel_windows_gnu)
# msvc       binary.<runtime>.*, host.*, drop_in.*, cookie_check.*,
#            package.*, subproject.*, configure.*: MSVC's dialect, with the
#            mingw-w64 build's programs against its DLL (msvc_tests.cmake)
quarvel_test_family(msvc
    quarvel_any_tests AND quarvel_msvc_dialect)
# consumers  install.*, subproject.*, manuals.examples, consumers.*,
#            package.consumers.*: a user's project against the installs,
#            the ZIPs' folders and the source tree (consumers.cmake); on
#            Linux, programs of this machine, with no sanitizer runtime that
#            a user's program would lack
quarvel_test_family(consumers
    quarvel_any_tests AND (quarvel_windows_gnu OR quarvel_msvc_dialect
        OR (quarvel_linux AND NOT quarvel_cross AND NOT quarvel_sanitized AND NOT quarvel_musl
            AND quarvel_installs_relocatable)))
# packages   package.*: Debian's packages of this architecture, made,
#            unpacked into a root and a user's project built against it
#            (package.debian_consumers; i386 beside amd64: package.multiarch*,
#            both in consumers.cmake); mingw-w64's ZIP
quarvel_test_family(packages
    quarvel_any_tests AND ((quarvel_glibc AND NOT quarvel_sanitized AND NOT quarvel_static)
        OR (quarvel_windows_gnu AND QUARVEL_PACKAGE)))
# syscalls   syscalls.*: the worker's sleeps as strace sees them, not
#            through an emulator
quarvel_test_family(syscalls
    quarvel_any_tests AND quarvel_linux AND NOT quarvel_emulated AND NOT quarvel_sanitized AND NOT quarvel_musl)
# memcheck   memcheck.*: the suites under valgrind
quarvel_test_family(memcheck
    quarvel_any_tests AND quarvel_native)
# languages  examples.*: hosts in other languages (Python, Node, Java, LuaJIT)
quarvel_test_family(languages
    quarvel_any_tests AND quarvel_native)
# project    manuals.lint, licence.*, matrix.*, version.*, configure.*:
#            the sources, docs and build files themselves, once
quarvel_test_family(project
    quarvel_any_tests AND quarvel_native)
# benchmarks bench.*: the benchmark runs, and a start's instruction count
quarvel_test_family(benchmarks
    quarvel_any_tests AND QUARVEL_BUILD_BENCHMARKS)
# release    release.*: the release command (tests/checks/release)
quarvel_test_family(release
    QUARVEL_RELEASE_TESTS)

message(STATUS "Test families: ${quarvel_test_families}")

# quarvel_check_test_families(): where QUARVEL_CHECK_TEST_FAMILIES asks for
# it (the test command does), the families this build runs against the
# build matrix's "tests" of the preset it was configured with (QUARVEL_PRESET,
# which the presets set); nothing to compare for a build without one.
function(quarvel_check_test_families)
    if(NOT QUARVEL_CHECK_TEST_FAMILIES OR NOT QUARVEL_PRESET OR CMAKE_VERSION VERSION_LESS 3.19
            OR NOT EXISTS ${PROJECT_SOURCE_DIR}/CMakePresets.json)
        return()
    endif()
    file(READ ${PROJECT_SOURCE_DIR}/CMakePresets.json presets)
    string(JSON count LENGTH "${presets}" configurePresets)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
        string(JSON name GET "${presets}" configurePresets ${index} name)
        if(NOT name STREQUAL QUARVEL_PRESET)
            continue()
        endif()
        string(JSON wanted ERROR_VARIABLE none GET "${presets}" configurePresets ${index}
            vendor quarvel.dev/matrix tests)
        if(none)
            return()
        endif()
        string(JSON wanted_count LENGTH "${wanted}")
        set(wanted_families)
        if(wanted_count GREATER 0)
            math(EXPR last_family "${wanted_count} - 1")
            foreach(family_index RANGE ${last_family})
                string(JSON family GET "${wanted}" ${family_index})
                list(APPEND wanted_families ${family})
            endforeach()
        endif()
        if(NOT wanted_families STREQUAL quarvel_test_families)
            message(FATAL_ERROR "The build matrix (CMakePresets.json) says that the preset ${name} runs "
                "the test families [${wanted_families}], but this build runs [${quarvel_test_families}] "
                "(tests/families.cmake): make the two agree, in the order of tests/families.cmake")
        endif()
        return()
    endforeach()
endfunction()
