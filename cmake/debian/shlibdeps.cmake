# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE), with
# quarvel_library set to the built shared object and quarvel_work_dir to a
# scratch folder: the runtime package's
# Depends field from dpkg-shlibdeps, as Debian's tools would fill it; for a
# cross build (quarvel_cross_build, with quarvel_readelf), from the
# library's symbol versions (glibc_depends.cmake).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
# A cross build: no dpkg database knows the target's C library here.
if(quarvel_cross_build)
    include(${CMAKE_CURRENT_LIST_DIR}/glibc_depends.cmake)
    quarvel_glibc_depends(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS ${quarvel_readelf} ${quarvel_library})
    return()
endif()
find_program(QUARVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT QUARVEL_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found (Debian package dpkg-dev)")
endif()
# dpkg-shlibdeps wants to run in a source package's folder.
set(quarvel_shlibdeps_dir ${quarvel_work_dir})
file(MAKE_DIRECTORY ${quarvel_shlibdeps_dir}/debian)
file(TOUCH ${quarvel_shlibdeps_dir}/debian/control)
execute_process(COMMAND ${QUARVEL_DPKG_SHLIBDEPS} -O ${quarvel_library}
    WORKING_DIRECTORY ${quarvel_shlibdeps_dir}
    RESULT_VARIABLE quarvel_rc OUTPUT_VARIABLE quarvel_substvars ERROR_VARIABLE quarvel_err)
if(NOT quarvel_rc EQUAL 0 OR NOT quarvel_substvars MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${quarvel_library} (${quarvel_rc}):\n${quarvel_substvars}${quarvel_err}")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
