# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCONFIG=...
#       -DC_COMPILER=... -DREADME=... -P install_test.cmake
# Installs the build into a fresh prefix, then builds and runs a small user
# program against it twice: with find_package(quarvel) and with pkg-config;
# and the README's example, as written there.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
message(STATUS "installed:\n  ${installed}")
foreach(wanted include/quarvel.h lib/libquarvel.so lib/pkgconfig/quarvel.pc
        lib/cmake/quarvel/quarvelConfig.cmake share/man/man3/quarvel.3 share/man/man3/quarvel_StartThread.3)
    if(NOT EXISTS ${prefix}/${wanted})
        message(FATAL_ERROR "not installed: ${wanted}")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/build_consumers.cmake)
build_consumers(${prefix} ${prefix}/lib)
set(flags ${pkg_config_flags})

# The README's example compiles as written and does what it says.
file(READ ${README} readme)
string(REGEX MATCH "```c\n([^`]*)```" _ "${readme}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no C example found in ${README}")
endif()
file(WRITE ${WORK_DIR}/readme_example.c "${CMAKE_MATCH_1}")
run(${C_COMPILER} -std=c11 -Wall -Wextra -Werror ${WORK_DIR}/readme_example.c ${flags}
    -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/readme_example)
run(${WORK_DIR}/readme_example)
if(NOT last_output STREQUAL "hello, world\n")
    message(FATAL_ERROR "README example printed: ${last_output}")
endif()
message(STATUS "README example: ${last_output}")
