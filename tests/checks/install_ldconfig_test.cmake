# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=... -DC_COMPILER=...
#       -DREADME=... -P install_ldconfig_test.cmake
# The README's install into /usr/local, step by step as it tells users: the
# install, its example built with `cc hello.c $(pkg-config ...)`, which does
# not start, then ldconfig, after which it does. The machine is left as it
# was: everything runs in a mount namespace of its own, with a scratch
# folder mounted on /usr/local and ldconfig's cache written to a scratch
# file that is then mounted on /etc/ld.so.cache (ldconfig replaces the cache
# by renaming, which a mounted file does not allow). Needs root.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/readme_example.cmake)

execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(UNSHARE unshare)
find_program(LDCONFIG ldconfig PATHS /sbin /usr/sbin)
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT uid STREQUAL "0")
    message(STATUS "SKIPPED: mounting a scratch /usr/local in a namespace of its own needs root")
    return()
endif()
foreach(tool UNSHARE LDCONFIG PKG_CONFIG)
    if(NOT ${tool})
        message(STATUS "SKIPPED: ${tool} not found")
        return()
    endif()
endforeach()
if(NOT EXISTS /etc/ld.so.cache)
    message(STATUS "SKIPPED: no /etc/ld.so.cache to stand in for")
    return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/usr-local)
readme_example(${README} ${WORK_DIR}/hello.c)
file(WRITE ${WORK_DIR}/steps.sh [[
set -eu
work=$1 cmake=$2 build=$3 config=$4 cc=$5 pkg_config=$6 ldconfig=$7
mount --bind "$work/usr-local" /usr/local
"$cmake" --install "$build" --config "$config" --prefix /usr/local >"$work/install.log"
unset PKG_CONFIG_PATH PKG_CONFIG_LIBDIR LD_LIBRARY_PATH
"$cc" "$work/hello.c" $("$pkg_config" --cflags --libs quarvel) -o "$work/hello"
if "$work/hello" >/dev/null 2>"$work/before.txt"; then
    echo "the program started before ldconfig ran"
    exit 1
fi
echo "before ldconfig: $(cat "$work/before.txt")"
# -X: only the cache; the links in the system's library folders stay as they
# are (the install made the library's own).
"$ldconfig" -X -C "$work/ld.so.cache"
mount --bind "$work/ld.so.cache" /etc/ld.so.cache
echo "after ldconfig: $("$work/hello")"
]])
execute_process(COMMAND ${UNSHARE} --mount --propagation private sh ${WORK_DIR}/steps.sh
        ${WORK_DIR} ${CMAKE_COMMAND} ${BUILD_DIR} ${CONFIG} ${C_COMPILER} ${PKG_CONFIG} ${LDCONFIG}
    RESULT_VARIABLE rc OUTPUT_VARIABLE last_output ERROR_VARIABLE err)
# In a chroot whose root is no mount point, no namespace can be made private,
# and mounts in one could reach the machine's.
if(err MATCHES "unshare: cannot change root filesystem propagation")
    message(STATUS "SKIPPED: ${err}(a chroot whose root is no mount point)")
    return()
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the steps failed (${rc}):\n${last_output}${err}")
endif()
message(STATUS "${last_output}")
if(NOT last_output MATCHES "before ldconfig: [^\n]*libquarvel\\.so\\.1[^\n]*\nafter ldconfig: hello, world\n$")
    message(FATAL_ERROR "not as the README says:\n${last_output}")
endif()
