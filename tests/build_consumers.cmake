# build_consumers(prefix libdir): builds the user program in CONSUMER_DIR
# against the quarvel installed under prefix, once with find_package(quarvel)
# and once with pkg-config, into WORK_DIR, and runs both with the library
# from libdir. Leaves pkg-config's flags in pkg_config_flags.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

function(build_consumers prefix libdir)
    # With CMake.
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-consumer
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
        -DCMAKE_BUILD_RPATH=${libdir})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
    run(${WORK_DIR}/cmake-consumer/consumer)
    message(STATUS "find_package: ${last_output}")

    # With pkg-config.
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
    run(${PKG_CONFIG} --cflags --libs quarvel)
    string(STRIP "${last_output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${C_COMPILER} -std=c11 ${CONSUMER_DIR}/consumer.c ${flags}
        -Wl,-rpath,${libdir} -o ${WORK_DIR}/pkg-config-consumer)
    run(${WORK_DIR}/pkg-config-consumer)
    message(STATUS "pkg-config: ${last_output}")
    set(pkg_config_flags "${flags}" PARENT_SCOPE)
endfunction()
