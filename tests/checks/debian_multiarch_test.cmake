# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCPACK=...
#       -DFOREIGN_PACKAGES=<folder of the i386 packages> -DCACHE_DIR=...
#       -DPYTHON3=... -DARTIFACT_CHECK=...
#       -P debian_multiarch_test.cmake
# The amd64 and i386 packages installed side by side (Multi-Arch: same), as
# dpkg and apt install them, in a Debian root of the test's own (never on
# this machine), and a user's program built against each architecture's
# and run, with CMake and with pkg-config. The root is this machine's Debian
# release, made once per machine with debootstrap from the archive that apt
# uses here, with i386 added; it is kept in CACHE_DIR and reused, and each
# run removes what it installed in it. Needs root.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
    message(STATUS "SKIPPED: making the Debian root (debootstrap) and chroot into it need root")
    return()
endif()
foreach(tool debootstrap unshare chroot apt-get)
    find_program(found_${tool} ${tool} PATHS /usr/sbin /sbin)
    if(NOT found_${tool})
        message(STATUS "SKIPPED: ${tool} not found (Debian packages debootstrap, util-linux, coreutils, apt)")
        return()
    endif()
endforeach()
file(GLOB foreign_debs ${FOREIGN_PACKAGES}/libquarvel*_i386.deb)
list(LENGTH foreign_debs foreign_count)
if(NOT foreign_count EQUAL 2)
    message(FATAL_ERROR "the i386 packages were not made in ${FOREIGN_PACKAGES} (package.debian)")
endif()

# in_root(root script): runs the bash script (stopping at the first
# failure) as root of the Debian root, in a mount namespace of its own with
# /proc mounted, so that no mount outlives it. Leaves its status, standard
# output and standard error in root_status, root_output and root_errors.
function(in_root root script)
    execute_process(COMMAND unshare --mount --propagation private sh -c
            "mount -t proc proc \"$1/proc\" && exec chroot \"$1\" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -ec \"$2\""
            sh ${root} "${script}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(root_status ${rc} PARENT_SCOPE)
    set(root_output "${out}" PARENT_SCOPE)
    set(root_errors "${err}" PARENT_SCOPE)
endfunction()

# What the root holds besides a minimal Debian: the native compiler and
# CMake, and i386's C library and cross compiler with its pkg-config.
set(root_packages gcc,libc6-dev,pkgconf,cmake,make)
set(foreign_root_packages gcc-i686-linux-gnu libc6-dev:i386 pkgconf:i386)
set(root ${CACHE_DIR}/debian-multiarch)

# The archive and release that apt uses on this machine (artifacts/debian.py).
function(machine_archive uri_out codename_out)
    foreach(part uri codename)
        execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} apt-archive ${part}
            RESULT_VARIABLE rc OUTPUT_VARIABLE ${part} OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "no archive for the Debian root: ${${part}}")
        endif()
    endforeach()
    set(${uri_out} ${uri} PARENT_SCOPE)
    set(${codename_out} ${codename} PARENT_SCOPE)
endfunction()

function(make_root)
    set(stamp "${root_packages} ${foreign_root_packages}")
    if(EXISTS ${root}/.quarvel-packages)
        file(READ ${root}/.quarvel-packages made_with)
        if(made_with STREQUAL stamp)
            return()
        endif()
    endif()
    machine_archive(archive codename)
    message(STATUS "making the Debian root ${root} (${codename} from ${archive}, once per machine)")
    set(new ${root}.new)
    file(REMOVE_RECURSE ${new})
    execute_process(COMMAND unshare --mount --propagation private
            debootstrap --variant=minbase --include=${root_packages} ${codename} ${new} ${archive}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "debootstrap failed (${rc}):\n${out}\n${err}")
    endif()
    string(REPLACE ";" " " foreign "${foreign_root_packages}")
    in_root(${new} "dpkg --add-architecture i386; apt-get update -qq; apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends ${foreign} >/dev/null; apt-get clean")
    if(NOT root_status EQUAL 0)
        message(FATAL_ERROR "installing ${foreign} in the new root failed (${root_status}):\n${root_output}\n${root_errors}")
    endif()
    file(WRITE ${new}/.quarvel-packages "${stamp}")
    file(REMOVE_RECURSE ${root})
    file(RENAME ${new} ${root})
endfunction()

# The amd64 packages from a build of this machine's own.
set(native_build ${WORK_DIR}/amd64-build)
file(REMOVE_RECURSE ${WORK_DIR})
make_debian_packages(${native_build})
file(GLOB native_debs ${native_build}/libquarvel*_amd64.deb)

# One run at a time per machine: they share the root.
file(MAKE_DIRECTORY ${CACHE_DIR})
file(LOCK ${CACHE_DIR}/debian-multiarch.lock TIMEOUT 1200)
make_root()

set(run_dir ${root}/quarvel-multiarch)
file(REMOVE_RECURSE ${run_dir})
file(COPY ${native_debs} ${foreign_debs} DESTINATION ${run_dir})
# The consumer project under a name of its own, whatever its folder is called.
file(COPY ${CONSUMER_DIR}/ DESTINATION ${run_dir}/consumer)
set(packages libquarvel1:amd64 libquarvel1:i386 libquarvel-dev:amd64 libquarvel-dev:i386)
string(REPLACE ";" " " packages "${packages}")
# Each program lists the libraries that the loader maps for it
# (LD_TRACE_LOADED_OBJECTS), then runs: its own architecture's library,
# found through ldconfig's cache as for any user, without LD_LIBRARY_PATH.
set(script "
cd /quarvel-multiarch
dpkg --purge ${packages} >/dev/null 2>&1 || true
apt-get install -y -qq -o Dpkg::Use-Pty=0 /quarvel-multiarch/*.deb >/dev/null
dpkg-query -W -f '\${Package}:\${Architecture} \${Version} \${Status}\\n' ${packages}
for build in 'amd64 cc pkg-config' 'i386 i686-linux-gnu-gcc i686-linux-gnu-pkg-config'; do
    read -r name compiler pkg_config <<<\"\$build\"
    \$compiler -std=c11 consumer/consumer.c \$(\$pkg_config --cflags --libs quarvel) -o \$name-pkg-config
    cmake -S consumer -B \$name-cmake -DCMAKE_C_COMPILER=\$compiler >/dev/null
    cmake --build \$name-cmake >/dev/null
    for program in \$name-pkg-config \$name-cmake/consumer; do
        echo \"\$name \$program: \$(LD_TRACE_LOADED_OBJECTS=1 ./\$program | grep libquarvel)\"
        echo \"\$name \$program: \$(./\$program)\"
    done
done
dpkg --purge ${packages} >/dev/null
")
in_root(${root} "${script}")
file(REMOVE_RECURSE ${run_dir})
message(STATUS "in the Debian root:\n${root_output}")
if(NOT root_status EQUAL 0)
    message(FATAL_ERROR "installing both architectures' packages or building against them failed (${root_status}):\n${root_errors}")
endif()
file(WRITE ${WORK_DIR}/in-root.log "${root_output}")
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} multiarch-root ${WORK_DIR}/in-root.log
        libquarvel1:amd64 libquarvel1:i386 libquarvel-dev:amd64 libquarvel-dev:i386
        -- amd64:x86_64-linux-gnu i386:i386-linux-gnu
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the two architectures' packages are not installed and used side by side (${rc})")
endif()
