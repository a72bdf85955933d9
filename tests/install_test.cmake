# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCONFIG=...
#       -DC_COMPILER=... -DREADME=... -P install_test.cmake
# Installs the build into a fresh prefix, then builds and runs a small user
# program against it twice: with find_package(quarvel) and with pkg-config;
# and the README's example, as written there.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
message(STATUS "installed:\n  ${installed}")
foreach(wanted include/quarvel.h lib/libquarvel.so lib/pkgconfig/quarvel.pc
        lib/cmake/quarvel/quarvelConfig.cmake)
    if(NOT EXISTS ${prefix}/${wanted})
        message(FATAL_ERROR "not installed: ${wanted}")
    endif()
endforeach()

# With CMake.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_BUILD_RPATH=${prefix}/lib)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
run(${WORK_DIR}/cmake-consumer/consumer)
message(STATUS "find_package: ${last_output}")

# With pkg-config.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs quarvel)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 ${CONSUMER_DIR}/consumer.c ${flags}
    -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/pkg-config-consumer)
run(${WORK_DIR}/pkg-config-consumer)
message(STATUS "pkg-config: ${last_output}")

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
