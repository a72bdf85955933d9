# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DC_COMPILER=...
#       -DCXX_COMPILER=... -DCPACK=... -DMULTIARCH=x86_64-linux-gnu -P debian_package_test.cmake
# Builds the Debian packages from a configuration of their own (prefix /usr),
# checks them with lintian, unpacks them into a scratch root (nothing is
# installed on the machine) and builds and runs the user program against
# that root with find_package(quarvel) and with pkg-config.
include(${CMAKE_CURRENT_LIST_DIR}/build_consumers.cmake)

foreach(tool dpkg-deb dpkg-shlibdeps lintian file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
        message(STATUS "SKIPPED: ${tool} not found (Debian packages dpkg-dev, lintian, file)")
        return()
    endif()
endforeach()

set(build ${WORK_DIR}/build)
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DQUARVEL_DEBIAN_PACKAGES=ON
    -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF)
run(${CMAKE_COMMAND} --build ${build})
execute_process(COMMAND ${CPACK} -G DEB WORKING_DIRECTORY ${build}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack -G DEB failed:\n${out}\n${err}")
endif()

set(runtime_files
    usr/lib/${MULTIARCH}/libquarvel.so.1
    usr/share/doc/libquarvel1/copyright
    usr/share/doc/libquarvel1/changelog.Debian.gz)
set(development_files
    usr/include/quarvel.h
    usr/lib/${MULTIARCH}/libquarvel.so
    usr/lib/${MULTIARCH}/cmake/quarvel/quarvelConfig.cmake
    usr/lib/${MULTIARCH}/pkgconfig/quarvel.pc
    usr/share/man/man3/quarvel.3.gz
    usr/share/man/man3/quarvel_StartThread.3.gz
    usr/share/doc/libquarvel-dev/copyright
    usr/share/doc/libquarvel-dev/changelog.Debian.gz)

# expect_package(name section files...): the package is there, holds those
# files, and says what Debian needs of a multiarch library package.
function(expect_package name section)
    file(GLOB deb ${build}/${name}_*.deb)
    if(NOT deb)
        message(FATAL_ERROR "no ${name} package was made")
    endif()
    run(dpkg-deb --field ${deb} Section Multi-Arch Depends)
    message(STATUS "${name}:\n${last_output}")
    if(NOT last_output MATCHES "Section: ${section}\n" OR NOT last_output MATCHES "Multi-Arch: same\n")
        message(FATAL_ERROR "${name}: Section ${section} and Multi-Arch: same wanted")
    endif()
    set(depends "${last_output}")
    set(package_root ${WORK_DIR}/${name})
    run(dpkg-deb -x ${deb} ${package_root})
    run(dpkg-deb -x ${deb} ${root})
    foreach(wanted IN LISTS ARGN)
        if(NOT EXISTS ${package_root}/${wanted} AND NOT IS_SYMLINK ${package_root}/${wanted})
            message(FATAL_ERROR "${name} lacks ${wanted}")
        endif()
    endforeach()
    set(deb ${deb} PARENT_SCOPE)
    set(depends "${depends}" PARENT_SCOPE)
endfunction()

expect_package(libquarvel1 libs ${runtime_files})
set(runtime_deb ${deb})
if(NOT depends MATCHES "Depends: libc6 \\(>= [0-9.]+\\)")
    message(FATAL_ERROR "libquarvel1: no libc6 dependency from dpkg-shlibdeps")
endif()
run(dpkg-deb --info ${runtime_deb} shlibs)
if(NOT last_output MATCHES "^libquarvel 1 libquarvel1 ")
    message(FATAL_ERROR "libquarvel1: shlibs file wrong or missing:\n${last_output}")
endif()
expect_package(libquarvel-dev libdevel ${development_files})
if(NOT depends MATCHES "Depends: libquarvel1 \\(= ")
    message(FATAL_ERROR "libquarvel-dev must depend on its own libquarvel1 version")
endif()
if(EXISTS ${WORK_DIR}/libquarvel-dev/usr/lib/${MULTIARCH}/libquarvel.so.1)
    message(FATAL_ERROR "libquarvel-dev carries the shared object of libquarvel1")
endif()

# Errors fail the test; warnings are shown.
execute_process(COMMAND lintian --fail-on error ${runtime_deb} ${deb}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian:\n${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lintian found errors (${rc}):\n${out}\n${err}")
endif()

build_consumers(${root}/usr ${root}/usr/lib/${MULTIARCH})
