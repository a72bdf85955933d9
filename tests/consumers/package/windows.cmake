# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# What a Windows user's project does besides, and what its tests check there
# (included by CMakeLists.txt for Windows; the programs run under the
# toolchain's emulator, Wine):
#   - the program finds quarvel.dll where Windows looks, beside it: copied
#     there after the link, as the ZIP's README says, or built there by a
#     parent that gathers its programs and DLLs in one folder, as Windows
#     projects do (fetch_content), which a test checks;
#   - QUARVEL_IMPORT_LIBRARY: the import library that find_package must give
#     this compiler, from the folder the user took (quarvel.lib for MSVC's
#     linker, libquarvel.dll.a for GNU ld);
#   - QUARVEL_ZIP_README: a ZIP's README, whose example is built by its
#     command for this compiler, as written, from a folder laid out as the
#     ZIP's: MinGW's built and run with the DLL copied beside it; Visual
#     Studio's compiled only (the clang-cl toolchain has no C runtime to
#     link with), its object checked for the C runtime DLL's library;
#   - QUARVEL_DLL_CHECK_OPTIONS: the artifact checker's options (joined by
#     '|') for the exports and imports of the DLL that fetch_content built;
#   - with QUARVEL_STATIC, the programs linked -static, self-contained under
#     Wine, and loading no quarvel.dll;
#   - QUARVEL_SYSTEM_LIBRARIES (joined by ','): for the clang-cl toolchain of
#     these tests, which has neither C runtime start-up code nor an SDK's
#     import libraries, what consumer.c links, with an entry point of its
#     own. Visual Studio needs none of that.
set(QUARVEL_IMPORT_LIBRARY "" CACHE FILEPATH "the import library find_package must give this compiler")
set(QUARVEL_ZIP_README "" CACHE FILEPATH "a Windows ZIP's README.md, whose example is built")
set(QUARVEL_DLL_CHECK_OPTIONS "" CACHE STRING "the artifact checker's options for the DLL built (joined by '|')")
set(QUARVEL_SYSTEM_LIBRARIES "" CACHE STRING "import libraries the clang-cl toolchain's programs link (joined by ',')")

if("fetch_content" IN_LIST ways)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/programs)
endif()

# regex_quoted(out text): the text as a regular expression that matches it.
function(regex_quoted out text)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" quoted "${text}")
    set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# windows_program(target way): the Windows side of a program of consumer.c.
function(windows_program target way)
    if(MSVC AND QUARVEL_SYSTEM_LIBRARIES)
        target_compile_options(${target} PRIVATE /GS- /Zl)
        target_link_options(${target} PRIVATE /ENTRY:consumer_start /NODEFAULTLIB /SUBSYSTEM:CONSOLE)
        string(REPLACE "," ";" libraries "${QUARVEL_SYSTEM_LIBRARIES}")
        target_link_libraries(${target} PRIVATE ${libraries})
    endif()
    if(QUARVEL_STATIC)
        target_link_options(${target} PRIVATE -static)
        check_program(${target}.needs_no_quarvel_dll static-program pe ${CMAKE_OBJDUMP} $<TARGET_FILE:${target}>)
    elseif(way STREQUAL "fetch_content")
        add_test(NAME ${target}.beside_quarvel_dll
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DFOLDER=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                -DLIBRARY=$<TARGET_FILE_NAME:quarvel> -P ${CMAKE_CURRENT_SOURCE_DIR}/expect_beside.cmake)
    else()
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quarvel::quarvel> $<TARGET_FILE_DIR:${target}>)
    endif()
    if(QUARVEL_IMPORT_LIBRARY)
        get_filename_component(name ${QUARVEL_IMPORT_LIBRARY} NAME)
        regex_quoted(wanted "${QUARVEL_IMPORT_LIBRARY}")
        add_test(NAME ${target}.links_${name}
            COMMAND ${CMAKE_COMMAND} -E echo "linked with $<TARGET_LINKER_FILE:quarvel::quarvel>")
        set_tests_properties(${target}.links_${name} PROPERTIES PASS_REGULAR_EXPRESSION "^linked with ${wanted}\n$")
    endif()
    if(way STREQUAL "fetch_content" AND QUARVEL_DLL_CHECK_OPTIONS)
        string(REPLACE "|" ";" options "${QUARVEL_DLL_CHECK_OPTIONS}")
        foreach(check exports imports)
            check_program(quarvel.dll_${check} pe-${check} $<TARGET_FILE:quarvel> ${options})
        endforeach()
    endif()
endfunction()

# The ZIP README's example, saved as hello.c in a folder of this build's
# that holds the ZIP's folders as the README's does, and its command for
# this compiler (`cl ...` or `gcc ...`), run there as written.
if(QUARVEL_ZIP_README)
    set(readme_dir ${CMAKE_BINARY_DIR}/zip-readme)
    get_filename_component(zip_root ${QUARVEL_ZIP_README} DIRECTORY)
    take_examples(${readme_dir} "the ZIP README's example" ${QUARVEL_ZIP_README})
    file(RENAME ${readme_dir}/readme.c ${readme_dir}/hello.c)
    file(GLOB folders LIST_DIRECTORIES true RELATIVE ${zip_root} ${zip_root}/*)
    foreach(folder IN LISTS folders)
        if(IS_DIRECTORY ${zip_root}/${folder})
            file(CREATE_LINK ${zip_root}/${folder} ${readme_dir}/${folder} SYMBOLIC)
        endif()
    endforeach()
    file(READ ${QUARVEL_ZIP_README} readme)
    if(MSVC)
        # With clang-cl standing in for cl (the toolchain's target and
        # headers), stopping at the object (/c): the object must name the C
        # runtime DLL's library (/MD: msvcrt.lib), not cl's default static
        # one (libcmt.lib), whose program's stdout would not be the DLL's.
        if(NOT readme MATCHES "`(cl [^`]*)`")
            message(FATAL_ERROR "the ZIP's README has no `cl ...` command")
        endif()
        set(line "${CMAKE_MATCH_1}")
        separate_arguments(words WINDOWS_COMMAND "${line}")
        list(TRANSFORM words REPLACE "\\\\" "/")
        list(POP_FRONT words)
        set(cl ${CMAKE_C_COMPILER} --target=${CMAKE_C_COMPILER_TARGET})
        foreach(folder IN LISTS CMAKE_C_STANDARD_INCLUDE_DIRECTORIES)
            list(APPEND cl -imsvc ${folder})
        endforeach()
        add_custom_command(OUTPUT ${readme_dir}/hello.obj
            COMMAND ${cl} ${words} /c
            WORKING_DIRECTORY ${readme_dir} DEPENDS ${readme_dir}/hello.c VERBATIM)
        add_custom_target(zip_readme_cl_line ALL DEPENDS ${readme_dir}/hello.obj)
        find_program(READOBJ NAMES llvm-readobj llvm-readobj-16 HINTS ${QUARVEL_LLVM_BIN} REQUIRED)
        check_program(zip_readme.cl_line_takes_the_dll_runtime coff-default-libraries ${readme_dir}/hello.obj
            --readobj=${READOBJ} --wanted=msvcrt.lib --refused=libcmt)
    else()
        # gcc as this toolchain's compiler; then the README's copy of the DLL.
        if(NOT readme MATCHES "`(gcc [^`]*)` and[ \n]+`(cp [^`]*)`")
            message(FATAL_ERROR "the ZIP's README has no `gcc ...` command followed by a `cp ...` of the DLL")
        endif()
        separate_arguments(gcc_words UNIX_COMMAND "${CMAKE_MATCH_1}")
        separate_arguments(cp_words UNIX_COMMAND "${CMAKE_MATCH_2}")
        list(POP_FRONT gcc_words)
        add_custom_command(OUTPUT ${readme_dir}/a.exe
            COMMAND ${CMAKE_C_COMPILER} ${gcc_words}
            COMMAND ${cp_words}
            WORKING_DIRECTORY ${readme_dir} DEPENDS ${readme_dir}/hello.c VERBATIM)
        add_custom_target(zip_readme_example ALL DEPENDS ${readme_dir}/a.exe)
        add_test(NAME zip_readme.example_runs
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=${readme_dir}/a.exe -DEXPECTED=${examples_dir}/readme.expected
                -DEMULATOR=${emulator} -DCRLF=ON -P ${CMAKE_CURRENT_SOURCE_DIR}/run_program.cmake)
    endif()
endif()
