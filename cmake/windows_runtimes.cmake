# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The C runtimes a quarvel.dll is built for, and what each needs, in one
# place: a new runtime is a column here, its print of the misuse message
# (src/win/print_message_*.cpp) and its rows in the tests' tables of
# imports.
set(QUARVEL_WINDOWS_CRTS msvcrt msvcr80 ucrt)

# quarvel_windows_runtime(out crt fact): one fact of one runtime. A function
# rather than variables, so that the test hosts' directory sees the same.
#   description      what the runtime is, for humans (the version resource)
#   print_source     its print of the misuse message, under src/
#   manifest         the side-by-side manifest template without which Windows
#                    does not find it (none when Windows finds it alone)
#   gnu_definitions  mingw-w64's headers' mode for it
#   msvc_definitions the headers' mode for it in MSVC's dialect (_MSVCR_VER)
#   msvc_imports     what the DLL imports from it, as <dll>:<function>,...
#   msvc_host_imports  what a test host imports from it
function(quarvel_windows_runtime out crt fact)
    set(msvcrt_description "msvcrt.dll, the C runtime of Windows itself")
    set(msvcrt_print_source win/print_message_plain.cpp)
    set(msvcrt_gnu_definitions "")
    set(msvcrt_msvc_definitions _MSVCR_VER=0)
    set(msvcrt_msvc_imports msvcrt.dll:_beginthread,free,malloc,printf)
    set(msvcrt_msvc_host_imports msvcrt.dll:exit,printf,puts)

    set(msvcr80_description "MSVCR80.dll, the Visual C++ 2005 C runtime")
    set(msvcr80_print_source win/print_message_plain.cpp)
    set(msvcr80_manifest ${PROJECT_SOURCE_DIR}/src/win/msvcr80.manifest.in)
    set(msvcr80_gnu_definitions __MSVCRT_VERSION__=0x800)
    set(msvcr80_msvc_definitions _MSVCR_VER=80)
    set(msvcr80_msvc_imports MSVCR80.dll:_beginthread,free,malloc,printf)
    set(msvcr80_msvc_host_imports MSVCR80.dll:exit,printf,puts)

    # Only the Universal C runtime lets a thread keep a misuse message on a
    # Unicode-mode stdout from ending the process.
    set(ucrt_description "the Universal C runtime (api-ms-win-crt-*.dll)")
    set(ucrt_print_source win/print_message_ucrt.cpp)
    set(ucrt_gnu_definitions _UCRT)
    set(ucrt_msvc_definitions "")
    set(ucrt_msvc_imports
        api-ms-win-crt-heap-l1-1-0.dll:free,malloc
        api-ms-win-crt-runtime-l1-1-0.dll:_beginthread,_set_thread_local_invalid_parameter_handler
        api-ms-win-crt-stdio-l1-1-0.dll:__acrt_iob_func,__stdio_common_vfprintf)
    set(ucrt_msvc_host_imports
        api-ms-win-crt-runtime-l1-1-0.dll:exit
        api-ms-win-crt-stdio-l1-1-0.dll:__acrt_iob_func,__stdio_common_vfprintf,puts)

    if(NOT DEFINED ${crt}_description)
        message(FATAL_ERROR "no C runtime ${crt} in cmake/windows_runtimes.cmake")
    endif()
    set(${out} "${${crt}_${fact}}" PARENT_SCOPE)
endfunction()
