# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DGIT=... -DSOURCE_DIR=... -DWORK_DIR=...
#       -DDEBIAN_FILES=cmake/debian -DJOBS=4 -DPYTHON3=... -DARTIFACT_CHECK=...
#       -P debian_maintainer_test.cmake
# The release tarball built as a Debian maintainer builds it: unpacked
# outside git, a debian/ folder of the maintainer's own added (written here,
# the least debhelper needs: dh with its cmake build system), and
# dpkg-buildpackage -us -uc -b, which configures plainly with dpkg-buildflags'
# flags, installs to lib/<triplet> and runs the whole suite (dh_auto_test).
# As a build farm runs it: in a network namespace with no network (loopback
# down too), as a user other than root (one made here with useradd, when
# this runs as root), with an empty HOME. The suite must pass so, what it
# cannot run there skipped with its reason.
# Then lintian on the packages, no errors and no warnings, and a consumer's
# `pkg-config --cflags --libs quarvel` with the packaged quarvel.pc: the
# system's own folders left out, and no path through "..".
include(${CMAKE_CURRENT_LIST_DIR}/release_commit.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/exports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/debian/licence_text.cmake)

# check_artifact(command arguments...): artifact_check.py's command, which
# says what it found wrong.
function(check_artifact command)
    execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} ${command} ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${command}: not what a maintainer's build must give (${rc})")
    endif()
endfunction()

foreach(tool dpkg-buildpackage dh lintian dpkg-architecture)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
        message(STATUS "SKIPPED: ${tool} not found (Debian packages dpkg-dev, debhelper, lintian)")
        return()
    endif()
endforeach()
if(NOT GIT)
    message(STATUS "SKIPPED: git not found")
    return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
quarvel_source_release(${WORK_DIR}/release)
get_filename_component(tarball_name ${tarball} NAME)
message(STATUS "building ${tarball_name} as a Debian maintainer")

# Who builds, and where. As root: a user of its own, without a home, who
# owns the unpacked tree, under WORK_DIR unless a folder above it is closed
# to others (a checkout in root's home): then in the temporary folder. As
# anyone else: that user, there being no other.
set(build ${WORK_DIR}/build)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(as_user)
if(uid STREQUAL "0")
    set(builder quarvel-maintainer)
    quarvel_system_user(${builder})
    set(as_user setpriv --reuid=${builder} --regid=${builder} --clear-groups --)
    execute_process(COMMAND ${as_user} test -x ${WORK_DIR} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        set(tmp $ENV{TMPDIR})
        if(NOT tmp)
            set(tmp /tmp)
        endif()
        set(build ${tmp}/quarvel-maintainer-build)
        file(REMOVE_RECURSE ${build})
        message(STATUS "building in ${build}: ${builder} cannot reach ${WORK_DIR}")
    endif()
else()
    execute_process(COMMAND id -un OUTPUT_VARIABLE builder OUTPUT_STRIP_TRAILING_WHITESPACE)
    message(STATUS "not checked: the build as a user of its own (useradd needs root): built as ${builder}")
endif()
set(home ${build}/home)

# Debian's names: the upstream tarball as quarvel_<version>.orig.tar.gz, the
# tree unpacked beside it, with no git anywhere near.
file(MAKE_DIRECTORY ${build} ${home})
file(COPY_FILE ${tarball} ${build}/quarvel_${version}.orig.tar.gz)
run(tar -C ${build} -xzf ${tarball})
set(tree ${build}/quarvel-${version})
if(EXISTS ${tree}/.git OR EXISTS ${tree}/debian)
    message(FATAL_ERROR "the tarball has a .git or a debian/ of its own")
endif()

# The maintainer's debian/.
set(debian ${tree}/debian)
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
string(TIMESTAMP now "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(maintainer "quarvel packager <packager@example.org>")
file(WRITE ${debian}/changelog "quarvel (${version}-1) unstable; urgency=medium

  * Upstream release ${version}, built from its tarball.

 -- ${maintainer}  ${now}
")
file(WRITE ${debian}/control "Source: quarvel
Section: libs
Priority: optional
Maintainer: ${maintainer}
Build-Depends: debhelper-compat (= 13), cmake, googletest, pkgconf
Standards-Version: 4.6.2
Rules-Requires-Root: no
Homepage: https://example.org/quarvel

Package: libquarvel1
Architecture: any
Multi-Arch: same
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: run a host function once on a new thread after a delay
 quarvel runs one of the host program's own functions once, on a new
 thread of the library's own, after an optional delay in milliseconds.
 Its C interface is four functions on a thread object.
 .
 This package contains the shared library.

Package: libquarvel-dev
Section: libdevel
Architecture: any
Multi-Arch: same
Depends: libquarvel1 (= \${binary:Version}), \${misc:Depends}
Description: run a host function once on a new thread after a delay - development files
 quarvel runs one of the host program's own functions once, on a new
 thread of the library's own, after an optional delay in milliseconds.
 Its C interface is four functions on a thread object.
 .
 This package contains the header, the CMake package, the pkg-config
 file and the manual pages.
")
file(WRITE ${debian}/rules "#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all

%:
\tdh \$@ --buildsystem=cmake
")
file(CHMOD ${debian}/rules PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
file(MAKE_DIRECTORY ${debian}/source)
file(WRITE ${debian}/source/format "3.0 (quilt)\n")
file(WRITE ${debian}/libquarvel1.install "usr/lib/*/libquarvel.so.*\n")
file(WRITE ${debian}/libquarvel-dev.install "usr/include\nusr/lib/*/libquarvel.so\nusr/lib/*/cmake\nusr/lib/*/pkgconfig\nusr/share/man\n")
# The symbols file from the export list, as the project's own packages have it.
quarvel_write_debian_symbols(${debian}/libquarvel1.symbols libquarvel.so.1 libquarvel1 libquarvel-dev)
quarvel_debian_licence_text(license ${SOURCE_DIR}/LICENSE)
file(WRITE ${debian}/copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quarvel

Files: *
Copyright: 2026 the quarvel developers
License: MIT

License: MIT
${license}
")
# The one tag that a package never uploaded to Debian earns (see
# cmake/debian/lintian-overrides).
foreach(package libquarvel1 libquarvel-dev)
    file(COPY_FILE ${DEBIAN_FILES}/lintian-overrides ${debian}/${package}.lintian-overrides)
endforeach()

if(as_user)
    run(chown -R ${builder}:${builder} ${build})
endif()

# No network: a namespace of its own, with only a loopback that is down.
# Root makes one as it is; another user in a user namespace of its own,
# in which it is still itself.
if(uid STREQUAL "0")
    set(offline unshare --net --)
else()
    set(offline unshare --user --map-current-user --net --)
endif()
string(JOIN " " how ${offline})
execute_process(COMMAND ${offline} ${as_user} cat /proc/net/dev
    RESULT_VARIABLE rc OUTPUT_FILE ${WORK_DIR}/interfaces ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(STATUS "NOT CHECKED: the build offline (${how}: ${err}): built with the network")
    set(offline)
else()
    check_artifact(only-loopback ${WORK_DIR}/interfaces "${how}")
endif()

# The build, as dpkg-buildpackage runs it; the suite's tests in parallel.
# Nothing of this environment but PATH: an empty HOME, no proxy, no locale.
string(TIMESTAMP started %s UTC)
execute_process(COMMAND ${offline} ${as_user}
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=${home} DEB_BUILD_OPTIONS=parallel=${JOBS}
        dpkg-buildpackage -us -uc -b
    WORKING_DIRECTORY ${tree}
    RESULT_VARIABLE rc OUTPUT_FILE ${WORK_DIR}/dpkg-buildpackage.log ERROR_FILE ${WORK_DIR}/dpkg-buildpackage.log)
string(TIMESTAMP ended %s UTC)
math(EXPR seconds "${ended} - ${started}")
message(STATUS "dpkg-buildpackage as ${builder}, HOME=${home}: ${seconds} s")
if(NOT rc EQUAL 0)
    file(READ ${WORK_DIR}/dpkg-buildpackage.log log)
    string(LENGTH "${log}" length)
    if(length GREATER 30000)
        math(EXPR start "${length} - 30000")
        string(SUBSTRING "${log}" ${start} -1 log)
    endif()
    message(FATAL_ERROR "dpkg-buildpackage failed (${rc}); the end of its log:\n${log}")
endif()
# The suite as dh_auto_test ran it, the packages, lintian and a consumer's
# flags from the packaged quarvel.pc (artifacts/debian.py).
check_artifact(maintainer-build ${WORK_DIR}/dpkg-buildpackage.log ${build} ${version}
    ${WORK_DIR}/root ${multiarch})
