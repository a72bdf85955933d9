# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DBUILD_DIR=... -DPREFIX=... -DWANTED=file;file... -P expect_install.cmake
# Installs the build into a fresh PREFIX: the wanted files are there, and
# with none wanted, nothing at all.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the install failed")
endif()
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
if(NOT WANTED AND installed)
    message(FATAL_ERROR "quarvel installed files nobody asked for: ${installed}")
endif()
foreach(file IN LISTS WANTED)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "QUARVEL_INSTALL=ON, but ${file} was not installed")
    endif()
endforeach()
message(STATUS "installed: ${installed}")
