# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Manual pages, section 3, in mdoc: as they are on Linux (gzipped for
# Debian's packages); rendered to HTML for the Windows ZIP when mandoc is
# there, since Windows has no man.
file(GLOB quarvel_manuals CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.3)

# Adds a build step per page: TOOL OPTIONS page > <page name><suffix>.
function(quarvel_render_manuals out_var tool options suffix)
    set(outputs)
    foreach(page IN LISTS quarvel_manuals)
        get_filename_component(name ${page} NAME)
        set(output ${PROJECT_BINARY_DIR}/man/${name}${suffix})
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DTOOL=${tool} -DOPTIONS=${options}
                -DINPUT=${page} -DOUTPUT=${output} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_to_file.cmake
            DEPENDS ${page} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_to_file.cmake
            VERBATIM)
        list(APPEND outputs ${output})
    endforeach()
    add_custom_target(quarvel_manuals ALL DEPENDS ${outputs})
    set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()

if(WIN32)
    find_program(QUARVEL_MANDOC mandoc)
    if(QUARVEL_MANDOC)
        # Cross-references between the pages become links between the files.
        quarvel_render_manuals(html ${QUARVEL_MANDOC} "-Thtml,-Oman=%N.%S.html" .html)
        # At the top of the ZIP, beside README.md: they hold for every flavour.
        install(FILES ${html} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT windows_package_top)
    else()
        message(STATUS "mandoc not found: the manual pages are left out of the package")
    endif()
elseif(QUARVEL_DEBIAN_PACKAGES)
    find_program(QUARVEL_GZIP gzip REQUIRED)
    # -n: no name or time stamp, so that rebuilt packages are identical.
    quarvel_render_manuals(compressed ${QUARVEL_GZIP} "-9nc" .gz)
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
else()
    install(FILES ${quarvel_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endif()
