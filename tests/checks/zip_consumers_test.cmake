# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DCPACK=... -DPACKAGES=build-dir|build-dir -DWORK_DIR=... -DCONSUMER_DIR=...
#       -DGENERATOR=... -DMSVC_TOOLCHAIN=... -DGNU_TOOLCHAIN=...
#       [-DSYSTEM_LIBRARIES=a.lib|...] -DEMULATOR=... -DPYTHON3=... -DARTIFACT_CHECK=...
#       -P zip_consumers_test.cmake
# Makes the Windows ZIP of each build tree (into WORK_DIR, leaving the trees
# as they are), unpacks it and builds a user's program against it with
# find_package, once per linker dialect, from the folder of the flavour that
# the README points that user to: MSVC's (clang-cl, lld-link) must get
# quarvel.lib from ucrt/, GNU's (mingw-w64) libquarvel.dll.a from msvcrt/.
# Each program runs under Wine. The ZIP README's own commands too: MinGW's
# built and run, Visual Studio's compiled as written (zip_readme_cl_line).
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

# The ZIP README's example, built by its MinGW command (with the consumer's
# compiler) from msvcrt/, and run with quarvel.dll copied beside it.
function(zip_readme_example build root)
    file(GLOB compiler_info ${build}/CMakeFiles/*/CMakeCCompiler.cmake)
    file(STRINGS ${compiler_info} cc REGEX "^set\\(CMAKE_C_COMPILER \"")
    string(REGEX REPLACE "^set\\(CMAKE_C_COMPILER \"([^\"]*)\"\\)$" "\\1" cc "${cc}")
    file(READ ${root}/README.md readme)
    string(REGEX MATCH "```c\n([^`]*)```" _ "${readme}")
    set(work ${build}/readme-example)
    file(MAKE_DIRECTORY ${work})
    file(WRITE ${work}/hello.c "${CMAKE_MATCH_1}")
    run(${cc} hello.c -I ${root}/msvcrt/include -L ${root}/msvcrt/lib -lquarvel -o hello.exe
        WORKING_DIRECTORY ${work})
    file(COPY ${root}/msvcrt/bin/quarvel.dll DESTINATION ${work})
    run(${EMULATOR} ${work}/hello.exe)
    if(NOT last_output MATCHES "^hello, world\r?\n$")
        message(FATAL_ERROR "the ZIP README's example printed: ${last_output}")
    endif()
    message(STATUS "the ZIP README's example, built as it says from msvcrt/: ${last_output}")
endfunction()

# The ZIP README's Visual Studio command, run as written from the folder of
# the README with clang-cl standing in for cl (the MSVC toolchain's clang-cl,
# target and headers). That toolchain has no C runtime to link with, so the
# command stops at the object (/c): the object must name the C runtime DLL's
# library (/MD: msvcrt.lib, the import side of the DLL runtime), not cl's
# default static one (libcmt.lib), whose program's stdout would not be the
# DLL's.
function(zip_readme_cl_line root)
    file(READ ${root}/README.md readme)
    string(REGEX MATCH "```c\n([^`]*)```" _ "${readme}")
    file(WRITE ${root}/hello.c "${CMAKE_MATCH_1}")
    if(NOT readme MATCHES "`(cl [^`]*)`")
        message(FATAL_ERROR "the ZIP's README has no `cl ...` command")
    endif()
    set(line "${CMAKE_MATCH_1}")
    include(${MSVC_TOOLCHAIN})
    separate_arguments(words WINDOWS_COMMAND "${line}")
    list(TRANSFORM words REPLACE "\\\\" "/")
    list(POP_FRONT words)
    set(cl ${CMAKE_C_COMPILER} --target=${CMAKE_C_COMPILER_TARGET})
    foreach(folder IN LISTS CMAKE_C_STANDARD_INCLUDE_DIRECTORIES)
        list(APPEND cl -imsvc ${folder})
    endforeach()
    run(${cl} ${words} /c WORKING_DIRECTORY ${root})
    run(${PYTHON3} ${ARTIFACT_CHECK} coff-default-libraries ${root}/hello.obj
        --readobj=${QUARVEL_LLVM_BIN}/llvm-readobj --wanted=msvcrt.lib --refused=libcmt)
    message(STATUS "the ZIP README's `${line}`, with clang-cl: the C runtime DLL's msvcrt.lib")
endfunction()

string(REPLACE "|" ";" packages "${PACKAGES}")
set(dialects "msvc|ucrt|quarvel.lib|${MSVC_TOOLCHAIN}" "gnu|msvcrt|libquarvel.dll.a|${GNU_TOOLCHAIN}")
file(REMOVE_RECURSE ${WORK_DIR})
set(index 0)
foreach(build_dir IN LISTS packages)
    if(NOT EXISTS ${build_dir}/CPackConfig.cmake)
        message(FATAL_ERROR "${build_dir} has no CPackConfig.cmake: configure and build that preset first")
    endif()
    math(EXPR index "${index} + 1")
    run(${CPACK} -G ZIP --config ${build_dir}/CPackConfig.cmake -B ${WORK_DIR}/zips/${index})
    file(GLOB zip ${WORK_DIR}/zips/${index}/quarvel-*.zip)
    get_filename_component(name ${zip} NAME)
    string(REGEX REPLACE "\\.zip$" "" name "${name}")
    set(unpacked ${WORK_DIR}/${name})
    file(MAKE_DIRECTORY ${unpacked})
    run(${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked})
    file(GLOB root LIST_DIRECTORIES true ${unpacked}/*)
    foreach(dialect IN LISTS dialects)
        string(REPLACE "|" ";" dialect "${dialect}")
        list(GET dialect 0 linker)
        list(GET dialect 1 crt)
        list(GET dialect 2 wanted)
        list(GET dialect 3 toolchain)
        set(build ${WORK_DIR}/${name}-${linker})
        run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${toolchain}
            -DCMAKE_BUILD_TYPE=Release
            # The folder itself: a cross toolchain's find root would move
            # CMAKE_PREFIX_PATH into it.
            -Dquarvel_DIR=${root}/${crt}/lib/cmake/quarvel
            -DCONSUMER_SYSTEM_LIBRARIES=${SYSTEM_LIBRARIES})
        run(${CMAKE_COMMAND} --build ${build})
        file(READ ${build}/import_library.txt linked)
        get_filename_component(linked_name "${linked}" NAME)
        if(NOT linked STREQUAL "${root}/${crt}/lib/${wanted}")
            message(FATAL_ERROR "${name}, ${linker} consumer: linked ${linked}, wanted ${root}/${crt}/lib/${wanted}")
        endif()
        file(GLOB program ${build}/consumer.exe ${build}/*/consumer.exe)
        run(${EMULATOR} ${program})
        if(NOT last_output MATCHES "consumer: callback ran")
            message(FATAL_ERROR "${name}, ${linker} consumer: ${last_output}")
        endif()
        message(STATUS "${name}, ${linker} consumer from ${crt}/: linked ${linked_name}; ${last_output}")
        if(linker STREQUAL "gnu")
            zip_readme_example(${build} ${root})
        else()
            zip_readme_cl_line(${root})
        endif()
    endforeach()
endforeach()
