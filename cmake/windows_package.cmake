# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The Windows ZIP carries every C runtime flavour built, each in a folder of
# its own named after the runtime (msvcrt/, ucrt/, ...) and each a whole
# prefix: bin/quarvel.dll, its import libraries, the header, the CMake
# package and quarvel.pc. README.md, LICENSE, CHANGELOG.md, quarvel.def and
# the manual pages stay at the top (component windows_package_top).
# A plain `cmake --install` installs the selected flavour alone, unfoldered,
# as a prefix: the manual pages with the licence and the changelog under
# share/doc/quarvel (component Documentation, not in the ZIP), and none of
# the ZIP's top files.
set(quarvel_package_projects "")
get_target_property(quarvel_package_crts quarvel QUARVEL_CRTS_BUILT)
foreach(crt IN LISTS quarvel_package_crts)
    if(crt STREQUAL QUARVEL_WINDOWS_CRT)
        # Installed by the rules every build has.
        set(components Runtime ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
    else()
        set(components ${crt})
        set_target_properties(quarvel_${crt} PROPERTIES EXPORT_NAME quarvel)
        install(TARGETS quarvel_${crt}
            EXPORT quarvelTargets_${crt}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${crt} EXCLUDE_FROM_ALL
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${crt} EXCLUDE_FROM_ALL)
        # CMake keeps an export in the build tree under a name taken from its
        # destination, so all flavours' exports (and the selected one's) are
        # written to one file there. That holds only because they are the
        # same: one target, quarvel::quarvel, with the same files relative to
        # its prefix and the same include folder.
        install(EXPORT quarvelTargets_${crt}
            FILE quarvelTargets.cmake
            NAMESPACE quarvel::
            DESTINATION ${QUARVEL_CMAKE_DIR}
            COMPONENT ${crt} EXCLUDE_FROM_ALL)
        install(FILES
            ${PROJECT_BINARY_DIR}/quarvelConfig.cmake
            ${PROJECT_BINARY_DIR}/quarvelConfigVersion.cmake
            DESTINATION ${QUARVEL_CMAKE_DIR} COMPONENT ${crt} EXCLUDE_FROM_ALL)
        install(FILES ${PROJECT_BINARY_DIR}/quarvel.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${crt} EXCLUDE_FROM_ALL)
        install(FILES ${PROJECT_SOURCE_DIR}/include/quarvel.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ${crt} EXCLUDE_FROM_ALL)
        if(TARGET quarvel_msvc_import_lib)
            install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/quarvel.lib
                DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${crt} EXCLUDE_FROM_ALL)
        endif()
        if(TARGET quarvel_gnu_import_lib)
            install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/libquarvel.dll.a
                DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${crt} EXCLUDE_FROM_ALL)
        endif()
    endif()
    foreach(component IN LISTS components)
        list(APPEND quarvel_package_projects ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ${component} /${crt})
    endforeach()
endforeach()
set(CPACK_INSTALL_CMAKE_PROJECTS ${quarvel_package_projects}
    ${PROJECT_BINARY_DIR} ${PROJECT_NAME} windows_package_top /)
