# Debian packages, by Debian's conventions for C libraries:
#   libquarvel1      the shared object in the multiarch folder, with a shlibs
#                    file and its dependencies from dpkg-shlibdeps;
#   libquarvel-dev   header, the .so link, CMake package, quarvel.pc, man pages.
# Configure with -DQUARVEL_DEBIAN_PACKAGES=ON -DCMAKE_INSTALL_PREFIX=/usr
# (the deb preset), build, then cpack -G DEB (needs dpkg-dev and file).
option(QUARVEL_DEBIAN_PACKAGES "Prepare the install for Debian packages (cpack -G DEB)" OFF)
if(NOT QUARVEL_DEBIAN_PACKAGES)
    return()
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(WARNING "Debian packages install into /usr, not ${CMAKE_INSTALL_PREFIX}")
endif()

set(quarvel_runtime_package libquarvel${PROJECT_VERSION_MAJOR})
set(QUARVEL_DEBIAN_VERSION ${PROJECT_VERSION}-1)
# Whoever builds packages for others puts their own name and address here.
set(QUARVEL_DEBIAN_MAINTAINER "quarvel developers <quarvel@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

set(CPACK_DEB_COMPONENT_INSTALL ON)
# One package per component, whatever the other generators group.
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARVEL_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE quarvel)
# The library's objects without their debug information; the DWARF stays
# in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# CPack has no setting for Multi-Arch; the field rides on the Section line.
# Both packages are co-installable for several architectures: everything
# architecture-specific is under the multiarch folder, the rest is identical.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${quarvel_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs\nMulti-Arch: same")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "quarvel runs one of the host program's own functions once, on a new
thread of the library's own, after an optional delay in milliseconds.
Its C interface is four functions on a thread object.
.
This package contains the shared library.")
# shlibs: programs built against 1.0.0 need at least 1.0.0.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig through dpkg's trigger, as Debian does it; CPack would call it
# from maintainer scripts, which it leaves alone when there are ours.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# (The summary line is the project's description, common to both: CPack
# takes it from CPACK_PACKAGE_DESCRIPTION_SUMMARY.)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquarvel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION "libdevel\nMulti-Arch: same")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${quarvel_runtime_package} (= ${QUARVEL_DEBIAN_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "quarvel runs one of the host program's own functions once, on a new
thread of the library's own, after an optional delay in milliseconds.
Its C interface is four functions on a thread object.
.
This package contains the header, the CMake package (quarvel::quarvel),
the pkg-config file and the manual pages.")

# Each package's own copyright and Debian changelog.
find_program(QUARVEL_GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
execute_process(COMMAND ${QUARVEL_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    RESULT_VARIABLE quarvel_gzip_result)
if(NOT quarvel_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip failed on the Debian changelog (${quarvel_gzip_result})")
endif()
foreach(component_and_package "Runtime;${quarvel_runtime_package}" "Development;libquarvel-dev")
    list(GET component_and_package 0 component)
    list(GET component_and_package 1 package)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        COMPONENT ${component})
endforeach()
