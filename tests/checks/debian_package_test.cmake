# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DCXX_COMPILER=...
#       -DCPACK=... -DMULTIARCH=x86_64-linux-gnu -DPYTHON3=... -DARTIFACT_CHECK=...
#       [-DTOOLCHAIN_FILE=...] -P debian_package_test.cmake
# Builds the Debian packages from a configuration of their own (prefix /usr,
# as the deb preset) with a plain cpack, checks their control files, their
# symbols file against the packaged library (dpkg-gensymbols -c4: a symbol
# too many or too few fails) and the packages with lintian (no errors, no
# warnings), and unpacks them into the scratch root WORK_DIR/root (nothing
# is installed on the machine), which the consumer project's row
# package.debian_consumers (tests/consumers.cmake) builds against. What the
# packages must show is checked by artifact_check.py debian-package
# (artifacts/debian.py). A cross build (TOOLCHAIN_FILE) makes the packages
# of its own architecture.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/exports.cmake)

# The architecture that the packages are for: the compiler's target, as
# dpkg names it.
execute_process(COMMAND ${C_COMPILER} -dumpmachine OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env CC=${C_COMPILER} dpkg-architecture -t${gnu_type} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE)

set(build ${WORK_DIR}/build)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})
set(toolchain)
if(TOOLCHAIN_FILE)
    set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
make_debian_packages(${build} ${toolchain}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})

# The runtime package's dependency on libc6: in a native build
# dpkg-shlibdeps's, in a cross build worked out from the library's symbol
# versions (cmake/debian/glibc_depends.cmake); the checker holds either
# against the symbol versions, read with binutils' readelf, which reads
# every architecture's ELF.
find_program(READELF readelf REQUIRED)
# shlibs and the symbols file: the upstream version of the newest version node.
list(GET QUARVEL_VERSION_NODES -1 newest_node)
quarvel_node_release(newest_release ${newest_node})
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} debian-package ${build} ${WORK_DIR} ${root}
        ${architecture} ${MULTIARCH} ${newest_release} --readelf=${READELF}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the packages do not show what they must (${rc})")
endif()

