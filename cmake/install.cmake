# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Install: header, library, a CMake package (quarvel::quarvel) and quarvel.pc.
include(CMakePackageConfigHelpers)

# Components: Runtime is the shared object alone, Development everything
# that building against it needs (Debian's libquarvel1 and libquarvel-dev).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Development)

set(QUARVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarvel)

# Before anything is installed: which of the folders below the install is
# about to make, for the uninstall target (uninstall.cmake.in).
set(quarvel_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_INCLUDEDIR}
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig ${QUARVEL_CMAKE_DIR} ${CMAKE_INSTALL_MANDIR}/man3
    ${CMAKE_INSTALL_DOCDIR})
list(JOIN quarvel_install_folders " " quarvel_install_folders)
configure_file(${CMAKE_CURRENT_LIST_DIR}/install_folders.cmake.in
    ${PROJECT_BINARY_DIR}/install_folders.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/install_folders.cmake)

install(TARGETS quarvel
    EXPORT quarvelTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT quarvelTargets
    NAMESPACE quarvel::
    DESTINATION ${QUARVEL_CMAKE_DIR})

configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/quarvelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/quarvelConfig.cmake
    INSTALL_DESTINATION ${QUARVEL_CMAKE_DIR})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/quarvelConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/quarvelConfig.cmake
    ${PROJECT_BINARY_DIR}/quarvelConfigVersion.cmake
    DESTINATION ${QUARVEL_CMAKE_DIR})

# pkg-config: the prefix the tree is installed for, as zlib and fmt write
# it: the configured one, or the one given to `cmake --install --prefix`
# (but not DESTDIR, a staging folder). pkg-config leaves out the system's
# own folders (-I/usr/include, -L/usr/lib/<triplet>) only when it sees them
# as they are, not as a path through the .pc file's folder; a tree moved
# after its install is found with pkgconf's --define-prefix. The Windows
# ZIP is the exception: it is unpacked wherever its user likes, with no
# system folder to leave out, so its prefix is found from the .pc file
# itself. Folders given relative to the prefix are written through
# ${prefix}; absolute ones (as some packagers pass them) as they are.
function(quarvel_pc_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
    endif()
endfunction()
# What a static libquarvel.a's programs link besides (pkg-config --static):
# the thread functions, and dlsym, in libdl before glibc 2.34 (posix.cmake).
set(QUARVEL_PC_LIBS_PRIVATE "")
if(NOT WIN32)
    set(QUARVEL_PC_LIBS_PRIVATE -pthread)
    if(QUARVEL_C_LIBRARY STREQUAL "glibc" AND NOT QUARVEL_DLSYM_IN_LIBC)
        string(APPEND QUARVEL_PC_LIBS_PRIVATE " -l${CMAKE_DL_LIBS}")
    endif()
endif()
# A static library's programs on Windows declare the functions without
# __declspec(dllimport) (quarvel.h).
set(QUARVEL_PC_CFLAGS "")
if(WIN32 AND QUARVEL_LIBRARY_TYPE STREQUAL "STATIC")
    set(QUARVEL_PC_CFLAGS " -DQUARVEL_STATIC")
endif()
quarvel_pc_path(QUARVEL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
quarvel_pc_path(QUARVEL_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
if(WIN32 AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    file(RELATIVE_PATH quarvel_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    set(QUARVEL_PC_PREFIX "\${pcfiledir}/${quarvel_pc_to_prefix}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quarvel.pc.in ${PROJECT_BINARY_DIR}/quarvel.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/quarvel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
else()
    # Everything but the prefix now; the prefix when installing, written
    # into the build tree by the install itself just before the file is
    # installed like any other (so that install_manifest.txt lists it, and
    # the uninstall target removes it). Two installs of one build tree to
    # different prefixes must not run at the same time.
    set(QUARVEL_PC_PREFIX "@QUARVEL_PC_PREFIX@")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/quarvel.pc.in ${PROJECT_BINARY_DIR}/quarvel.pc.in @ONLY)
    set(QUARVEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    configure_file(${PROJECT_BINARY_DIR}/quarvel.pc.in ${PROJECT_BINARY_DIR}/quarvel.pc @ONLY)
    set(quarvel_installed_pc ${PROJECT_BINARY_DIR}/pkgconfig-install/quarvel.pc)
    install(CODE "set(QUARVEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        configure_file(\"${PROJECT_BINARY_DIR}/quarvel.pc.in\" \"${quarvel_installed_pc}\" @ONLY)")
    install(FILES ${quarvel_installed_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# Undoing an install, for a build of quarvel's own: a parent project's
# install_manifest.txt lists its files too.
if(quarvel_is_top_level)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
    add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/uninstall.cmake VERBATIM)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manuals.cmake)

if(WIN32)
    # The ZIP's own README: which folder for which host, and the project
    # README's example with its Visual Studio and MinGW commands (from its
    # table), taken from there so that each is written once.
    file(READ ${PROJECT_SOURCE_DIR}/README.md quarvel_readme)
    string(REGEX MATCH "```c\n([^`]*)```" _ "${quarvel_readme}")
    set(QUARVEL_README_EXAMPLE "${CMAKE_MATCH_1}")
    foreach(row "CL|Windows, Visual Studio|cl" "GCC|Windows, MinGW|gcc")
        string(REPLACE "|" ";" row "${row}")
        list(GET row 0 name)
        list(GET row 1 where)
        list(GET row 2 command)
        string(REGEX MATCH "\n\\| ${where}[^|\n]*\\| `(${command} [^`]*)`" _ "${quarvel_readme}")
        if(NOT CMAKE_MATCH_1)
            message(FATAL_ERROR "README.md's table has no row \"${where}\" with a `${command} ...` command")
        endif()
        set(QUARVEL_README_${name}_LINE "${CMAKE_MATCH_1}")
    endforeach()
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(QUARVEL_ZIP_MACHINE "32-bit Windows (x86)")
    else()
        set(QUARVEL_ZIP_MACHINE "64-bit Windows (x64)")
    endif()
    if(MSVC)
        set(QUARVEL_ZIP_TOOLCHAIN "clang-cl and lld-link in MSVC's dialect, with Control Flow Guard")
    else()
        set(QUARVEL_ZIP_TOOLCHAIN "mingw-w64")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/README.md.in
        ${PROJECT_BINARY_DIR}/zip/README.md @ONLY)
    # The ZIP's top files, in the ZIP alone (cmake/windows_package.cmake):
    # its README speaks of the ZIP's folders. Installed into a prefix (as
    # MSYS2, Fedora's mingw and vcpkg do), the tree is a prefix like any
    # other, with the licence and the changelog beside the manual pages.
    install(FILES ${PROJECT_BINARY_DIR}/quarvel.def ${PROJECT_BINARY_DIR}/zip/README.md
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION . COMPONENT windows_package_top EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Documentation)
    if(TARGET quarvel_msvc_import_lib)
        install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/quarvel.lib
            DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
    if(TARGET quarvel_gnu_import_lib)
        install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/libquarvel.dll.a
            DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
    include(${CMAKE_CURRENT_LIST_DIR}/windows_package.cmake)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(CPACK_SYSTEM_NAME win32)
    else()
        set(CPACK_SYSTEM_NAME win64)
    endif()
    # quarvel-<version>-win64.zip from mingw-w64, quarvel-<version>-win64-msvc.zip
    # from MSVC's dialect (Control Flow Guard, SafeSEH).
    if(MSVC)
        string(APPEND CPACK_SYSTEM_NAME -msvc)
    endif()
elseif(QUARVEL_DEBIAN_PACKAGES)
    # Plain cpack in such a tree makes the .debs.
    set(CPACK_GENERATOR DEB)
else()
    set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
if(QUARVEL_PACKAGE)
    include(CPack)
endif()
