# build_consumers(prefix libdir [package_dir]): builds the user program in
# CONSUMER_DIR against the quarvel installed under prefix, once with
# find_package(quarvel) (from package_dir, if find_package would not look
# there) and once with pkg-config, into WORK_DIR/<prefix's name>-consumers,
# and runs both with the library from libdir. Leaves pkg-config's flags in
# pkg_config_flags.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

function(build_consumers prefix libdir)
    get_filename_component(name ${prefix} NAME)
    set(build ${WORK_DIR}/${name}-consumers)
    set(package_dir)
    if(ARGC GREATER 2)
        set(package_dir -Dquarvel_DIR=${ARGV2})
    endif()

    # With CMake.
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build}/cmake
        -DCMAKE_PREFIX_PATH=${prefix} ${package_dir} -DCMAKE_C_COMPILER=${C_COMPILER}
        -DCMAKE_BUILD_RPATH=${libdir})
    run(${CMAKE_COMMAND} --build ${build}/cmake)
    run(${build}/cmake/consumer)
    message(STATUS "${name}, find_package: ${last_output}")

    # With pkg-config.
    find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    file(READ ${libdir}/pkgconfig/quarvel.pc pc)
    message(STATUS "${name}, quarvel.pc:\n${pc}")
    set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
    run(${PKG_CONFIG} --cflags --libs quarvel)
    string(STRIP "${last_output}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    run(${C_COMPILER} -std=c11 ${CONSUMER_DIR}/consumer.c ${flags}
        -Wl,-rpath,${libdir} -o ${build}/pkg-config-consumer)
    run(${build}/pkg-config-consumer)
    message(STATUS "${name}, pkg-config: ${last_output}")
    set(pkg_config_flags "${flags}" PARENT_SCOPE)
endfunction()
