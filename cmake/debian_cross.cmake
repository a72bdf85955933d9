# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The Debian architecture of a cross build, and the library's multiarch
# folder for its packages. Native builds get both from their own system
# (CPack asks dpkg, GNUInstallDirs knows the folder); a cross build would
# otherwise be packed as the build machine's architecture, with its library
# in /usr/lib. dpkg-architecture maps the compiler's GNU type (i686-linux-gnu,
# mips64el-linux-gnuabi64) to the architecture (i386, mips64el) and its
# multiarch tuple (i386-linux-gnu, mips64el-linux-gnuabi64). Included
# before GNUInstallDirs, so that the folder is its default.
find_program(QUARVEL_DPKG_ARCHITECTURE dpkg-architecture)
if(NOT QUARVEL_DPKG_ARCHITECTURE)
    message(FATAL_ERROR "dpkg-architecture not found (Debian package dpkg-dev): needed for a cross build's Debian packages")
endif()
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
    OUTPUT_VARIABLE quarvel_gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE quarvel_rc)
if(NOT quarvel_rc EQUAL 0)
    message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpmachine failed (${quarvel_rc})")
endif()
foreach(variable ARCH MULTIARCH)
    # CC named, so that dpkg-architecture does not hold the build machine's
    # compiler up against the type asked for.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER}
            ${QUARVEL_DPKG_ARCHITECTURE} -t${quarvel_gnu_type} -qDEB_HOST_${variable}
        OUTPUT_VARIABLE quarvel_value OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE quarvel_rc ERROR_VARIABLE quarvel_err)
    if(NOT quarvel_rc EQUAL 0 OR NOT quarvel_value)
        message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for ${quarvel_gnu_type}:\n${quarvel_err}")
    endif()
    set(QUARVEL_DEBIAN_${variable} ${quarvel_value})
endforeach()
message(STATUS "Debian packages for ${QUARVEL_DEBIAN_ARCH}, library in lib/${QUARVEL_DEBIAN_MULTIARCH}")
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
    set(CMAKE_INSTALL_LIBDIR lib/${QUARVEL_DEBIAN_MULTIARCH} CACHE PATH
        "Object code libraries (lib/${QUARVEL_DEBIAN_MULTIARCH})")
endif()
