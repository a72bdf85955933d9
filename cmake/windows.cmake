# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# quarvel.dll: undecorated exports from quarvel.def (written from the list in
# cmake/exports.cmake), imports from
# KERNEL32.dll and one C runtime only, no start-up code of its own.
#
# The library prints with the C runtime's printf, and each runtime DLL keeps
# its own stdout buffer: a host sees the messages in order with its own output
# only from a DLL that uses the host's runtime. So the DLL comes in one flavour
# per runtime. This file holds what every toolchain shares; the toolchain's
# own flags live in its dialect file, included below:
#   windows_gnu.cmake   GCC / mingw-w64 (MSVC false)
#   windows_msvc.cmake  cl.exe / clang-cl (MSVC true)
# A dialect file defines
#   quarvel_windows_dialect(target crt)       makes the DLL target build for
#                                             that runtime
#   quarvel_windows_host_runtime(target crt)  (optional) makes a C program,
#                                             a test host, use that runtime
# and may set QUARVEL_WINDOWS_DIALECT_CRTS to the flavours it can build (all
# by default). What each runtime needs: windows_runtimes.cmake. The common
# part has added the flavour's resource script.

include(${CMAKE_CURRENT_LIST_DIR}/windows_runtimes.cmake)

# The default is the runtime that hosts built with the same toolchain use
# when nobody asks for another: mingw-w64 links msvcrt.dll, Visual Studio the
# Universal C runtime.
if(MSVC)
    set(quarvel_default_crt ucrt)
else()
    set(quarvel_default_crt msvcrt)
endif()
set(QUARVEL_WINDOWS_CRT ${quarvel_default_crt} CACHE STRING
    "C runtime of quarvel.dll, the one its hosts use: one of ${QUARVEL_WINDOWS_CRTS}")
set_property(CACHE QUARVEL_WINDOWS_CRT PROPERTY STRINGS ${QUARVEL_WINDOWS_CRTS})
if(NOT QUARVEL_WINDOWS_CRT IN_LIST QUARVEL_WINDOWS_CRTS)
    message(FATAL_ERROR "QUARVEL_WINDOWS_CRT is '${QUARVEL_WINDOWS_CRT}': use one of ${QUARVEL_WINDOWS_CRTS}")
endif()


if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quarvel_manifest_architecture x86)
else()
    set(quarvel_manifest_architecture amd64)
endif()

enable_language(RC)

# The flavour's resource script: the version resource, and for a runtime
# with a manifest the side-by-side manifest without which Windows
# does not find it.
# Written out whole, with no preprocessor lines, so that windres, llvm-rc and
# rc.exe all take it as it is.
function(quarvel_windows_resources crt)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources/${crt})
    quarvel_windows_runtime(description ${crt} description)
    quarvel_windows_runtime(manifest ${crt} manifest)
    set(QUARVEL_RC_DESCRIPTION "quarvel thread starter for hosts on ${description}")
    set(QUARVEL_RC_MANIFEST "")
    if(manifest)
        configure_file(${manifest} ${dir}/quarvel.manifest @ONLY)
        # 2 = ISOLATIONAWARE_MANIFEST_RESOURCE_ID, 24 = RT_MANIFEST: the
        # manifest a DLL's own imports are resolved through.
        set(QUARVEL_RC_MANIFEST "2 24 \"${dir}/quarvel.manifest\"")
    endif()
    configure_file(${quarvel_windows_rc_template} ${dir}/quarvel.rc @ONLY)
    if(manifest)
        # The resource compiler does not report the files a script pulls in.
        set_source_files_properties(${dir}/quarvel.rc PROPERTIES OBJECT_DEPENDS ${dir}/quarvel.manifest)
    endif()
    set(quarvel_windows_rc_${crt} ${dir}/quarvel.rc PARENT_SCOPE)
endfunction()

# The exports of every flavour, written from cmake/exports.cmake; both
# dialects' linkers take it as a source, so a changed list relinks. Also
# shipped at the top of the ZIP.
set(QUARVEL_DEF_FILE ${PROJECT_BINARY_DIR}/quarvel.def)
quarvel_write_def(${QUARVEL_DEF_FILE})

# Import libraries in the short import format that lib.exe /def: writes,
# which link.exe, lld-link and GNU ld all read. llvm-dlltool makes them
# anywhere; in MSVC's dialect, Visual Studio's own lib.exe (CMAKE_AR) where
# LLVM's tools are missing. -k: a 32-bit stdcall name is imported without
# its @N, as the DLLs export it.
find_program(QUARVEL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16
    HINTS ${QUARVEL_LLVM_BIN} /usr/lib/llvm-16/bin)
function(quarvel_import_library_command def lib)
    if(QUARVEL_LLVM_DLLTOOL AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(command ${QUARVEL_LLVM_DLLTOOL} -m i386 -k -d ${def} -l ${lib})
    elseif(QUARVEL_LLVM_DLLTOOL)
        set(command ${QUARVEL_LLVM_DLLTOOL} -m i386:x86-64 -d ${def} -l ${lib})
    elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(command ${CMAKE_AR} /nologo /def:${def} /machine:x86 /out:${lib})
    else()
        set(command ${CMAKE_AR} /nologo /def:${def} /machine:x64 /out:${lib})
    endif()
    set(quarvel_import_library_command ${command} PARENT_SCOPE)
endfunction()

# The import library of quarvel.dll that the dialect's own linker does not
# write, made from the same .def by `target`, so that either build's package
# serves both linkers. It names only quarvel.dll, so one serves every flavour.
function(quarvel_add_other_import_library target name)
    set(lib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${name})
    quarvel_import_library_command(${QUARVEL_DEF_FILE} ${lib})
    add_custom_command(
        OUTPUT ${lib}
        COMMAND ${quarvel_import_library_command}
        DEPENDS ${QUARVEL_DEF_FILE}
        COMMENT "Import library for the other linker: ${name}")
    add_custom_target(${target} ALL DEPENDS ${lib})
endfunction()

# The dialect's own flags; each dialect's file also makes the other linker's
# import library from the same .def, so that either build's package serves
# both.
if(MSVC)
    include(${CMAKE_CURRENT_LIST_DIR}/windows_msvc.cmake)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/windows_gnu.cmake)
endif()
if(NOT DEFINED QUARVEL_WINDOWS_DIALECT_CRTS)
    set(QUARVEL_WINDOWS_DIALECT_CRTS ${QUARVEL_WINDOWS_CRTS})
endif()
if(NOT QUARVEL_WINDOWS_CRT IN_LIST QUARVEL_WINDOWS_DIALECT_CRTS)
    message(FATAL_ERROR "this toolchain builds quarvel.dll for ${QUARVEL_WINDOWS_DIALECT_CRTS} only, not for ${QUARVEL_WINDOWS_CRT}")
endif()

# The other flavours, for the tests and the release ZIP: each in folders of
# its own (bin/<crt>/quarvel.dll, lib/<crt>/), so none can pass for another.
set(quarvel_other_crts ${QUARVEL_WINDOWS_DIALECT_CRTS})
list(REMOVE_ITEM quarvel_other_crts ${QUARVEL_WINDOWS_CRT})
option(QUARVEL_WINDOWS_ALL_CRTS
    "Build the other C runtime flavours too (${quarvel_other_crts}), as the tests and the ZIP need"
    ${quarvel_is_top_level})

# What the tests and the package learn of the build, as properties of the
# library target quarvel (made first): the flavours built, in
# QUARVEL_CRTS_BUILT, and in QUARVEL_TOOLCHAIN_CRT the toolchain's default
# runtime, which the tests' C++ programs are on too.
function(quarvel_record_windows_crt crt)
    set_property(TARGET quarvel APPEND PROPERTY QUARVEL_CRTS_BUILT ${crt})
    set_property(TARGET quarvel PROPERTY QUARVEL_TOOLCHAIN_CRT ${quarvel_default_crt})
endfunction()

# Makes the DLL target for one flavour. Every flavour is reachable as
# quarvel::<crt>, the selected one also as quarvel::quarvel.
function(quarvel_add_windows_dll target crt)
    quarvel_windows_resources(${crt})
    quarvel_windows_runtime(print_source ${crt} print_source)
    add_library(${target} SHARED)
    target_sources(${target} PRIVATE ${quarvel_windows_sources} ${print_source}
        ${quarvel_windows_dll_sources} ${QUARVEL_DEF_FILE}
        ${quarvel_windows_rc_${crt}})
    quarvel_library_from_core(${target})
    # Each flavour is installed as a whole prefix of its own (the ZIP).
    target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        OUTPUT_NAME quarvel
        QUARVEL_CRT ${crt})
    quarvel_windows_dialect(${target} ${crt})
    add_library(quarvel::${crt} ALIAS ${target})
    quarvel_record_windows_crt(${crt})
endfunction()

# A static library (BUILD_SHARED_LIBS=OFF, src/CMakeLists.txt), from
# mingw-w64: libquarvel.a, the same objects without the DLL's entry point,
# exports and resources, which the program links with its own C runtime.
# Its programs and the library itself compile the header with QUARVEL_STATIC,
# which declares the functions without __declspec(dllimport).
if(QUARVEL_LIBRARY_TYPE STREQUAL "STATIC")
    if(MSVC)
        message(FATAL_ERROR
            "quarvel builds no static library in MSVC's dialect (BUILD_SHARED_LIBS=OFF): "
            "its objects are compiled for quarvel.dll alone, which links no C runtime and "
            "brings its own runtime support instead (the stack cookie and its check, the "
            "Control Flow Guard dispatch and the load configuration of msvc_load_config.c "
            "and the .asm files). In a program those would clash with its C runtime's own, "
            "and without them the objects would need that runtime's support code, which "
            "this build cannot link or test. Use quarvel.dll, or a static library from "
            "mingw-w64.")
    endif()
    quarvel_windows_runtime(print_source ${QUARVEL_WINDOWS_CRT} print_source)
    add_library(quarvel STATIC ${quarvel_windows_sources} ${print_source})
    quarvel_library_from_core(quarvel)
    target_compile_definitions(quarvel_core PUBLIC QUARVEL_STATIC)
    # The runtime's own printf, as in the DLL (windows_gnu.cmake).
    target_compile_definitions(quarvel PUBLIC QUARVEL_STATIC PRIVATE __USE_MINGW_ANSI_STDIO=0)
    target_include_directories(quarvel PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    set_target_properties(quarvel PROPERTIES QUARVEL_CRT ${QUARVEL_WINDOWS_CRT})
    add_library(quarvel::${QUARVEL_WINDOWS_CRT} ALIAS quarvel)
    quarvel_record_windows_crt(${QUARVEL_WINDOWS_CRT})
    return()
endif()

quarvel_add_windows_dll(quarvel ${QUARVEL_WINDOWS_CRT})
if(QUARVEL_WINDOWS_ALL_CRTS)
    foreach(crt IN LISTS quarvel_other_crts)
        quarvel_add_windows_dll(quarvel_${crt} ${crt})
        set_target_properties(quarvel_${crt} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${crt}
            ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${crt})
    endforeach()
endif()
