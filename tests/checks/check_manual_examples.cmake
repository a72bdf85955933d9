# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIG=... -DC_COMPILER=...
#       [-DLIBDIR=lib] -P check_manual_examples.cmake
# The examples of the installed manual pages, as a reader takes them from
# there. In each page's EXAMPLES section every literal block is one of:
#   - a program (it has a main): it compiles as strict C11 with every
#     warning an error, against the installed quarvel, and runs;
#   - a transcript ("$ command" lines, then what the last one prints): the
#     commands run as written, in a folder where the page's program has the
#     name they give it, and the last one prints what the page shows.
# Any other block fails, so that no example goes unchecked.
cmake_policy(VERSION 3.18)
include(${CMAKE_CURRENT_LIST_DIR}/build_consumers.cmake)

install_to_scratch_prefix()
pkg_config_flags(${prefix}/${LIBDIR} flags)
# A reader whose quarvel is not where the system looks names it so.
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})

# Text as the reader sees it: mdoc's escapes undone. The text is kept with
# ';', '[' and ']' masked, which CMake's lists would take apart.
function(unescape text out_var)
    string(REPLACE "\\e" "\\" text "${text}")
    string(REPLACE "\\&" "" text "${text}")
    string(REPLACE "\\-" "-" text "${text}")
    string(REPLACE "\\(aq" "'" text "${text}")
    string(REPLACE "<semicolon>" ";" text "${text}")
    string(REPLACE "<open>" "[" text "${text}")
    string(REPLACE "<close>" "]" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# check_transcript(page block program): runs the "$ " lines of the block in
# a folder of their own, with the program saved under the name they use.
function(check_transcript page block program)
    string(REGEX MATCHALL "(^|\n)\\$ [^\n]*" commands "${block}")
    string(REGEX REPLACE "^(.*\n)?\\$ [^\n]*\n?" "" expected "${block}")
    string(REGEX MATCH " ([A-Za-z0-9_.-]+\\.c)( |\n|$)" _ "${block}")
    if(NOT CMAKE_MATCH_1 OR NOT program)
        message(FATAL_ERROR "${page}: a transcript with no program of the page that it builds:\n${block}")
    endif()
    set(dir ${WORK_DIR}/${page}-transcript)
    file(MAKE_DIRECTORY ${dir})
    configure_file(${program} ${dir}/${CMAKE_MATCH_1} COPYONLY)
    foreach(command IN LISTS commands)
        string(REGEX REPLACE "^\n?\\$ " "" command "${command}")
        unescape("${command}" command)
        execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY ${dir}
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${page}: `${command}` failed:\n${out}\n${err}")
        endif()
        set(last_command "${command}")
    endforeach()
    unescape("${expected}" expected)
    if(NOT out STREQUAL "${expected}\n")
        message(FATAL_ERROR "${page}: `${last_command}` printed\n${out}\nwhere the page shows\n${expected}\n")
    endif()
    message(STATUS "${page}: `${last_command}` printed what the page shows: ${out}")
endfunction()

file(GLOB pages ${prefix}/share/man/man3/*.3)
if(NOT pages)
    message(FATAL_ERROR "no manual pages installed in ${prefix}/share/man/man3")
endif()
set(programs 0)
foreach(path IN LISTS pages)
    get_filename_component(page ${path} NAME)
    file(READ ${path} text)
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "[" "<open>" text "${text}")
    string(REPLACE "]" "<close>" text "${text}")
    string(FIND "${text}" "\n.Sh EXAMPLES\n" start)
    if(start EQUAL -1)
        continue()
    endif()
    string(SUBSTRING "${text}" ${start} -1 section)
    string(SUBSTRING "${section}" 1 -1 section)
    string(FIND "${section}" "\n.Sh " end)
    if(NOT end EQUAL -1)
        string(SUBSTRING "${section}" 0 ${end} section)
    endif()

    set(program)
    set(number 0)
    while(TRUE)
        string(FIND "${section}" "\n.Bd -literal" open)
        if(open EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${section}" ${open} -1 section)
        string(SUBSTRING "${section}" 1 -1 section)
        string(FIND "${section}" "\n" line_end)
        math(EXPR body ${line_end}+1)
        string(SUBSTRING "${section}" ${body} -1 section)
        string(FIND "${section}" "\n.Ed" close)
        if(close EQUAL -1)
            message(FATAL_ERROR "${page}: a literal block with no .Ed")
        endif()
        string(SUBSTRING "${section}" 0 ${close} block)
        string(SUBSTRING "${section}" ${close} -1 section)
        math(EXPR number ${number}+1)

        if(block MATCHES "(^|\n)int main\\(")
            set(program ${WORK_DIR}/${page}-example-${number}.c)
            unescape("${block}\n" source)
            file(WRITE ${program} "${source}")
            build_example(${program} "${flags}" ${prefix}/${LIBDIR})
            message(STATUS "${page}, example ${number}: builds with -Werror and runs: ${last_output}")
            math(EXPR programs ${programs}+1)
        elseif(block MATCHES "^\\$ ")
            check_transcript(${page} "${block}" "${program}")
        else()
            message(FATAL_ERROR "${page}, example ${number}: neither a program nor a transcript:\n${block}")
        endif()
    endwhile()
endforeach()
if(programs EQUAL 0)
    message(FATAL_ERROR "no example programs found in the manual pages")
endif()
