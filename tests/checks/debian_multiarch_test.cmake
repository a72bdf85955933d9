# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSTEP=install -DSOURCE_DIR=... -DWORK_DIR=... -DCPACK=...
#       -DFOREIGN_PACKAGES=<folder of the i386 packages> -DCACHE_DIR=...
#       -DPYTHON3=... -DARTIFACT_CHECK=... -P debian_multiarch_test.cmake
# cmake -DSTEP=run -DWORK_DIR=... -DCACHE_DIR=... -DBIND=dir|dir...
#       -P debian_multiarch_test.cmake -- command...
# cmake -DSTEP=remove -DWORK_DIR=... -DCACHE_DIR=... -P debian_multiarch_test.cmake
# The amd64 and i386 packages installed side by side (Multi-Arch: same), as
# dpkg and apt install them, in a Debian root of the test's own (never on
# this machine): this machine's Debian release, made once per machine with
# debootstrap from the archive that apt uses here, with i386 added, kept in
# CACHE_DIR and shared by every build. Each run installs the packages into
# an overlay of its own over that root (WORK_DIR/overlay), so that the
# shared root is never written but when it is made, and runs do not wait
# for each other:
#   install  builds the amd64 packages, makes the root if need be, and
#            installs both architectures' packages in the run's overlay;
#   run      runs the command (after --) as root of the overlaid root, with
#            each folder of BIND at its own path there, as the consumer
#            table's rows in the root do (tests/consumers.cmake);
#   remove   purges the packages (each architecture's leaves the other's
#            alone) and throws the overlay away.
# Needs root.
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

set(root ${CACHE_DIR}/debian-multiarch)
set(overlay ${WORK_DIR}/overlay)
set(packages libquarvel1:amd64 libquarvel1:i386 libquarvel-dev:amd64 libquarvel-dev:i386)
string(REPLACE ";" " " packages_words "${packages}")

# in_root(CAPTURE|PASS binds command...): runs the command as root of the
# run's overlay of the Debian root, in a mount namespace of its own with
# /proc mounted and each folder of binds (joined by '|') at its own path,
# so that no mount outlives it. CAPTURE leaves its status, standard output
# and standard error in root_status, root_output and root_errors; with
# PASS they pass through, and a failure fails the test.
function(in_root how binds)
    set(mounts [=[
set -e
root=$1 overlay=$2 binds=$3
shift 3
merged=$overlay/merged
mount -t overlay overlay -o "lowerdir=$root,upperdir=$overlay/upper,workdir=$overlay/work" "$merged"
IFS='|'
# (No semicolon here: CMake would split the script at it.)
for dir in $binds
do
    [ "$dir" = - ] && continue
    mkdir -p "$merged$dir"
    mount --bind "$dir" "$merged$dir"
done
mount -t proc proc "$merged/proc"
exec chroot "$merged" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
]=])
    if(NOT binds)
        set(binds -)
    endif()
    set(command unshare --mount --propagation private sh -c "${mounts}" sh ${root} ${overlay} "${binds}" ${ARGN})
    if(how STREQUAL "CAPTURE")
        execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        set(root_status ${rc} PARENT_SCOPE)
        set(root_output "${out}" PARENT_SCOPE)
        set(root_errors "${err}" PARENT_SCOPE)
    else()
        execute_process(COMMAND ${command} RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "in the Debian root: ${ARGN}: failed (${rc})")
        endif()
    endif()
endfunction()

# (The arguments after --, the command a row runs in the root.)
if(STEP STREQUAL "run")
    set(command)
    set(after_dashes OFF)
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(index RANGE ${last})
        if(after_dashes)
            list(APPEND command "${CMAKE_ARGV${index}}")
        elseif(CMAKE_ARGV${index} STREQUAL "--")
            set(after_dashes ON)
        endif()
    endforeach()
    string(REPLACE "|" ";" bind_dirs "${BIND}")
    foreach(dir IN LISTS bind_dirs)
        file(MAKE_DIRECTORY ${dir})
    endforeach()
    if(NOT EXISTS ${overlay}/merged)
        message(FATAL_ERROR "no overlay of the Debian root in ${overlay} (package.multiarch)")
    endif()
    in_root(PASS "${BIND}" ${command})
    return()
endif()

if(STEP STREQUAL "remove")
    if(EXISTS ${overlay}/merged)
        in_root(CAPTURE "" bash -ec "dpkg --purge ${packages_words} >/dev/null; dpkg-query -W -f '\${Package}:\${Architecture} \${Status}\\n' ${packages_words} 2>/dev/null || true")
        message(STATUS "in the Debian root, after the purge:\n${root_output}")
        if(NOT root_status EQUAL 0)
            message(FATAL_ERROR "purging both architectures' packages failed (${root_status}):\n${root_errors}")
        endif()
        if(root_output MATCHES "install ok installed")
            message(FATAL_ERROR "the purge left packages installed")
        endif()
    endif()
    file(REMOVE_RECURSE ${overlay})
    return()
endif()

file(GLOB foreign_debs ${FOREIGN_PACKAGES}/libquarvel*_i386.deb)
list(LENGTH foreign_debs foreign_count)
if(NOT foreign_count EQUAL 2)
    message(FATAL_ERROR "the i386 packages were not made in ${FOREIGN_PACKAGES} (package.debian)")
endif()

# What the root holds besides a minimal Debian: the native compiler and
# CMake, and i386's C library and cross compiler with its pkg-config.
set(root_packages gcc,libc6-dev,pkgconf,cmake,make)
set(foreign_root_packages gcc-i686-linux-gnu libc6-dev:i386 pkgconf:i386)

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

# (A new root is made in place with an overlay of nothing over it.)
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
    execute_process(COMMAND unshare --mount --propagation private sh -c
            "mount -t proc proc \"$1/proc\" && exec chroot \"$1\" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive bash -ec \"$2\""
            sh ${new} "dpkg --add-architecture i386; apt-get update -qq; apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends ${foreign} >/dev/null; apt-get clean"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "installing ${foreign} in the new root failed (${rc}):\n${out}\n${err}")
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
set(debs ${WORK_DIR}/debs)
file(COPY ${native_debs} ${foreign_debs} DESTINATION ${debs})

# The root is made by one run at a time; it is read-only to the others.
file(MAKE_DIRECTORY ${CACHE_DIR})
file(LOCK ${CACHE_DIR}/debian-multiarch.lock TIMEOUT 1200)
make_root()
file(LOCK ${CACHE_DIR}/debian-multiarch.lock RELEASE)

file(MAKE_DIRECTORY ${overlay}/upper ${overlay}/work ${overlay}/merged)
in_root(CAPTURE ${debs} bash -ec "
apt-get install -y -qq -o Dpkg::Use-Pty=0 ${debs}/*.deb >/dev/null
dpkg-query -W -f '\${Package}:\${Architecture} \${Version} \${Status}\\n' ${packages_words}
")
message(STATUS "in the Debian root:\n${root_output}")
if(NOT root_status EQUAL 0)
    message(FATAL_ERROR "installing both architectures' packages failed (${root_status}):\n${root_errors}")
endif()
file(WRITE ${WORK_DIR}/in-root.log "${root_output}")
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} multiarch-root ${WORK_DIR}/in-root.log ${packages} --
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the two architectures' packages are not installed side by side (${rc})")
endif()
