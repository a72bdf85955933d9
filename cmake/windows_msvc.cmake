# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The MSVC dialect of quarvel.dll (see windows.cmake): cl.exe and clang-cl
# alike, so a Visual Studio build and the clang-cl presets take one path.
#
# The DLL links no C runtime start-up code and no import library of an SDK:
# it names its imports below, function by function, and the build makes the
# import libraries from those lists. A function that the code starts to use
# without being listed fails the link instead of slipping into the DLL.

# Flags that make the compiler call support code of a C runtime, which the
# DLL does not link: the run-time checks (/RTC*, in every Debug
# configuration's defaults), Just My Code (/JMC), /sdl's range checks
# (__report_rangecheckfailure) and the sanitizers. A parent project may bring
# any of them in its flags for any configuration, or in its directory's
# options; this directory (the DLL's targets) drops them. /GS stays: the DLL
# brings its cookie and check itself. (CMake 4 moves the run-time checks out
# of these variables into MSVC_RUNTIME_CHECKS only under policy CMP0184,
# which this project's policy range leaves unset.)
set(quarvel_msvc_runtime_flag "[/-](RTC[1csu]*|JMC|sdl|fsanitize=[^ ]*)")
set(quarvel_configs DEBUG RELEASE RELWITHDEBINFO MINSIZEREL ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
list(TRANSFORM quarvel_configs TOUPPER)
list(TRANSFORM quarvel_configs PREPEND _)
list(REMOVE_DUPLICATES quarvel_configs)
foreach(lang C CXX)
    foreach(suffix "" ${quarvel_configs})
        set(variable CMAKE_${lang}_FLAGS${suffix})
        # Word by word, the rest of the line (quotes and all) as it was;
        # until none is left, since neighbours share the space between them.
        set(before "")
        while(NOT before STREQUAL "${${variable}}")
            set(before "${${variable}}")
            string(REGEX REPLACE "(^| )${quarvel_msvc_runtime_flag}( |$)" " " ${variable} "${${variable}}")
        endwhile()
    endforeach()
endforeach()
# The directory's options, and those that its targets copied from it: the
# flag alone or inside a generator expression.
set(quarvel_msvc_runtime_option "^(\\$<.*:)?${quarvel_msvc_runtime_flag}>?$")
# Also the release runtime's DLL in every configuration (its headers are
# what the DLL's imports are listed for), and no Just My Code, which CMake
# adds for cl.exe (/JMC) where a parent sets CMAKE_VS_JUST_MY_CODE_DEBUGGING.
function(quarvel_msvc_without_runtime_support)
    foreach(target IN LISTS ARGN)
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(options)
            list(FILTER options EXCLUDE REGEX "${quarvel_msvc_runtime_option}")
            set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS "${options}")
        endif()
        set_target_properties(${target} PROPERTIES
            MSVC_RUNTIME_LIBRARY MultiThreadedDLL
            VS_JUST_MY_CODE_DEBUGGING OFF)
    endforeach()
endfunction()
get_directory_property(quarvel_directory_options COMPILE_OPTIONS)
list(FILTER quarvel_directory_options EXCLUDE REGEX "${quarvel_msvc_runtime_option}")
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${quarvel_directory_options}")

# The headers pick the runtime's declarations by _MSVCR_VER. Wine's headers
# (the clang-cl toolchain) serve every flavour; a Windows SDK's declare the
# Universal C runtime alone, whose printf is an inline wrapper that the older
# runtimes do not export.
if(QUARVEL_MSVC_WINE_HEADERS)
    set(QUARVEL_WINDOWS_DIALECT_CRTS ${QUARVEL_WINDOWS_CRTS})
else()
    set(QUARVEL_WINDOWS_DIALECT_CRTS ucrt)
endif()
# Hosts of a flavour (the tests') compile with the same.
function(quarvel_msvc_crt_definitions out crt)
    quarvel_windows_runtime(definitions ${crt} msvc_definitions)
    set(${out} ${definitions} PARENT_SCOPE)
endfunction()

# What the DLL imports, as <dll>:<function>,... (32-bit stdcall functions with
# their argument bytes, @N): the kernel's here, each runtime's in
# windows_runtimes.cmake. The same functions as the mingw-w64 build of the
# flavour imports.
set(quarvel_msvc_imports_kernel32
    KERNEL32.dll:GetModuleHandleExW@12,QueryPerformanceCounter@4,QueryPerformanceFrequency@4,Sleep@4)

# Writes the .def of one imported DLL from its list entry, and the command
# that makes its import library; returns the library's path. `user` (dll or
# host) keeps apart the libraries of the same DLL with other functions.
function(quarvel_msvc_import_library out user entry)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 dll)
    list(GET parts 1 functions)
    string(REPLACE "," ";" functions "${functions}")
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
        list(TRANSFORM functions REPLACE "@[0-9]+$" "")
    endif()
    list(JOIN functions "\n    " exports)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/imports/${user})
    get_filename_component(name ${dll} NAME_WE)
    file(CONFIGURE OUTPUT ${dir}/${name}.def
        CONTENT "LIBRARY ${dll}\nEXPORTS\n    ${exports}\n" @ONLY)
    quarvel_import_library_command(${dir}/${name}.def ${dir}/${name}.lib)
    add_custom_command(OUTPUT ${dir}/${name}.lib
        COMMAND ${quarvel_import_library_command}
        DEPENDS ${dir}/${name}.def
        COMMENT "Import library for ${dll} (${user})")
    set(${out} ${dir}/${name}.lib PARENT_SCOPE)
endfunction()

function(quarvel_msvc_import_libraries out user list_name)
    set(libraries "")
    foreach(entry IN LISTS ${list_name})
        quarvel_msvc_import_library(library ${user} "${entry}")
        list(APPEND libraries ${library})
    endforeach()
    set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# What the test hosts import: their runtime's printf (and puts, which the
# compiler makes of a printf of a plain line) and exit, and the kernel's
# events, clock and module handles.
set(quarvel_msvc_host_imports_kernel32 KERNEL32.dll:CloseHandle@4,CreateEventW@16,DuplicateHandle@28,GetCurrentProcess@0,GetCurrentThread@0,GetCurrentThreadId@0,GetModuleHandleW@4,QueryPerformanceCounter@4,QueryPerformanceFrequency@4,ResetEvent@4,SetEvent@4,WaitForSingleObject@8)

quarvel_msvc_import_libraries(quarvel_kernel32_libraries dll quarvel_msvc_imports_kernel32)
quarvel_msvc_import_libraries(quarvel_host_kernel32_libraries host quarvel_msvc_host_imports_kernel32)
set(quarvel_msvc_all_import_libraries ${quarvel_kernel32_libraries} ${quarvel_host_kernel32_libraries})
foreach(crt IN LISTS QUARVEL_WINDOWS_DIALECT_CRTS)
    quarvel_windows_runtime(quarvel_msvc_imports_${crt} ${crt} msvc_imports)
    quarvel_windows_runtime(quarvel_msvc_host_imports_${crt} ${crt} msvc_host_imports)
    quarvel_msvc_import_libraries(quarvel_crt_libraries_${crt} dll quarvel_msvc_imports_${crt})
    quarvel_msvc_import_libraries(quarvel_host_libraries_${crt} host quarvel_msvc_host_imports_${crt})
    list(APPEND quarvel_msvc_all_import_libraries ${quarvel_crt_libraries_${crt}} ${quarvel_host_libraries_${crt}})
endforeach()
# One target makes them all, so that the flavours do not race to make one.
add_custom_target(quarvel_msvc_import_libraries DEPENDS ${quarvel_msvc_all_import_libraries})
# What a host of each flavour links, for the tests' directory:
# QUARVEL_HOST_LIBRARIES_<crt> of this target.
foreach(crt IN LISTS QUARVEL_WINDOWS_DIALECT_CRTS)
    set_property(TARGET quarvel_msvc_import_libraries PROPERTY QUARVEL_HOST_LIBRARIES_${crt}
        ${quarvel_host_libraries_${crt}} ${quarvel_host_kernel32_libraries})
endforeach()

# What the static part of a C runtime would bring: the load configuration
# that makes the loader enforce Control Flow Guard and seed the stack cookie,
# with what it points at. (Nothing else of it: /NODEFAULTLIB makes any other
# helper the compiler might call, such as 64-bit division on 32-bit x86, a
# link error.)
enable_language(ASM_MASM)
add_library(quarvel_msvc_runtime_support OBJECT ${quarvel_msvc_runtime_support_sources})
target_link_libraries(quarvel_msvc_runtime_support PRIVATE quarvel_compile_options)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_sources(quarvel_msvc_runtime_support PRIVATE ${quarvel_msvc_runtime_support_sources_x64})
else()
    target_sources(quarvel_msvc_runtime_support PRIVATE ${quarvel_msvc_runtime_support_sources_x86})
    # /SAFESEH takes only objects that declare their handlers; this one has none.
    target_compile_options(quarvel_msvc_runtime_support PRIVATE $<$<COMPILE_LANGUAGE:ASM_MASM>:/safeseh>)
endif()

# Every object in the DLL: Control Flow Guard metadata (/guard:cf), stack
# cookies where the compiler sees a local at risk (/GS; cl.exe's default,
# spelled out), and no runtime library named in the objects (/Zl).
set(quarvel_msvc_compile_options
    $<$<COMPILE_LANGUAGE:C,CXX>:/guard:cf /GS /Zl>)
target_compile_options(quarvel_core PRIVATE ${quarvel_msvc_compile_options})
target_compile_options(quarvel_msvc_runtime_support PRIVATE ${quarvel_msvc_compile_options})
quarvel_msvc_without_runtime_support(quarvel_core quarvel_msvc_runtime_support)
# Wine's winnt.h defines inline functions under the names of compiler
# intrinsics that clang provides itself (the 64-bit interlocked operations on
# 32-bit x86, the 128-bit exchange on 64-bit), which C++ refuses; renamed
# away, the headers' own versions stay usable and clash with nothing.
if(QUARVEL_MSVC_WINE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(quarvel_clashing_intrinsics And64 CompareExchange128 CompareExchangePointer
        Decrement64 ExchangeAdd64 ExchangePointer Increment64 Or64 Xor64)
    foreach(name IN LISTS quarvel_clashing_intrinsics)
        list(APPEND quarvel_msvc_header_definitions _Interlocked${name}=quarvel_wine_Interlocked${name})
    endforeach()
endif()

function(quarvel_windows_dialect target crt)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:quarvel_msvc_runtime_support>)
    quarvel_msvc_without_runtime_support(${target})
    target_compile_options(${target} PRIVATE ${quarvel_msvc_compile_options})
    quarvel_msvc_crt_definitions(crt_definitions ${crt})
    target_compile_definitions(${target} PRIVATE ${crt_definitions} ${quarvel_msvc_header_definitions})
    add_dependencies(${target} quarvel_msvc_import_libraries)
    target_link_options(${target} PRIVATE
        /NODEFAULTLIB
        /ENTRY:quarvel_DllEntry
        /DYNAMICBASE
        /NXCOMPAT
        $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:/HIGHENTROPYVA>
        $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>:/SAFESEH>
        /GUARD:CF
        # The manifest, where there is one, is a resource of the .rc file.
        /MANIFEST:NO)
    target_link_libraries(${target} PRIVATE ${quarvel_crt_libraries_${crt}} ${quarvel_kernel32_libraries})
endfunction()

# A C program (a test host) on the given runtime. No C runtime start-up code
# is at hand, so the program names its own entry point (/ENTRY) and leaves
# through exit(), which flushes stdout; nor stack cookie support (/GS-), which
# the library's DLL alone carries.
function(quarvel_windows_host_runtime target crt)
    quarvel_msvc_crt_definitions(crt_definitions ${crt})
    get_target_property(libraries quarvel_msvc_import_libraries QUARVEL_HOST_LIBRARIES_${crt})
    target_compile_definitions(${target} PRIVATE ${crt_definitions})
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:/GS- /Zl>)
    target_link_options(${target} PRIVATE /NODEFAULTLIB /SUBSYSTEM:CONSOLE /MANIFEST:NO)
    target_link_libraries(${target} PRIVATE ${libraries})
    add_dependencies(${target} quarvel_msvc_import_libraries)
endfunction()

# libquarvel.dll.a, the import library for MinGW hosts, in the MSVC
# dialect's build too: GNU ld reads the short import format as well.
quarvel_add_other_import_library(quarvel_gnu_import_lib libquarvel.dll.a)
