# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# run(command...): runs it, fails the test with its output when it fails;
# its standard output is left in last_output.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

# check_artifact(command arguments...): runs artifact_check.py's command
# (on PYTHON3, Debian's python3 unless given), which says what it found
# wrong, and fails the test if it did.
if(NOT PYTHON3)
    set(PYTHON3 /usr/bin/python3)
endif()
function(check_artifact command)
    execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/artifact_check.py ${command} ${ARGN}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "artifact_check.py ${command} ${ARGN}: failed (${rc})")
    endif()
endfunction()

# list_difference(out list others): the items of `list` that are not in
# `others`, in out.
function(list_difference out list others)
    set(difference ${list})
    if(NOT "${others}" STREQUAL "")
        list(REMOVE_ITEM difference ${others})
    endif()
    set(${out} ${difference} PARENT_SCOPE)
endfunction()

# install_to_scratch_prefix(): installs the build BUILD_DIR (configuration
# CONFIG) into a fresh WORK_DIR/prefix, and sets prefix to it; LIBDIR, the
# build's libdir, is lib unless given (lib/<triplet> as Debian's packagers
# give it).
macro(install_to_scratch_prefix)
    if(NOT LIBDIR)
        set(LIBDIR lib)
    endif()
    set(prefix ${WORK_DIR}/prefix)
    file(REMOVE_RECURSE ${WORK_DIR})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
endmacro()

# make_debian_packages(build [configure arguments...]): configures SOURCE_DIR
# in build as the deb preset does, builds it and makes its Debian packages
# with CPACK.
function(make_debian_packages build)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} ${ARGN}
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DQUARVEL_DEBIAN_PACKAGES=ON
        -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_DEMO=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF)
    run(${CMAKE_COMMAND} --build ${build})
    run(${CPACK} WORKING_DIRECTORY ${build})
endfunction()
