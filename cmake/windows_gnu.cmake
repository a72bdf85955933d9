# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The GCC / mingw-w64 dialect of quarvel.dll (see windows.cmake).

# What a program needs to use one C runtime with mingw-w64: the headers' mode,
# so that what they declare (and printf turns into) matches, and the import
# library (libucrt.a imports through the api-ms-win-crt-*.dll API sets).
# A function, so that it also serves the test hosts' directory.
function(quarvel_gnu_crt crt)
    quarvel_windows_runtime(definitions ${crt} gnu_definitions)
    set(quarvel_gnu_crt_definitions ${definitions} PARENT_SCOPE)
    set(quarvel_gnu_crt_library ${crt} PARENT_SCOPE)
endfunction()

# The entry symbol carries stdcall decoration on 32-bit x86 only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quarvel_dll_entry _quarvel_DllEntry@12)
else()
    set(quarvel_dll_entry quarvel_DllEntry)
endif()

function(quarvel_windows_dialect target crt)
    quarvel_gnu_crt(${crt})
    set_target_properties(${target} PROPERTIES
        IMPORT_PREFIX "lib"
        IMPORT_SUFFIX ".dll.a")
    # The runtime's own printf, so the host's printf and ours share one stream.
    target_compile_definitions(${target} PRIVATE
        __USE_MINGW_ANSI_STDIO=0 ${quarvel_gnu_crt_definitions})
    target_link_options(${target} PRIVATE
        # No start-up code, and no library the driver would add by itself
        # (mingwex, msvcrt, ...): what the DLL links is named below.
        -nostdlib
        -Wl,--entry,${quarvel_dll_entry}
        -Wl,--dynamicbase
        -Wl,--nxcompat
        $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:-Wl,--high-entropy-va>
        -Wl,--no-undefined
        -Wl,--exclude-all-symbols
        # Without the toolchain's start-up code nothing would apply them; the
        # library imports only functions, so it needs none.
        -Wl,--disable-runtime-pseudo-reloc)
    target_link_libraries(${target} PRIVATE ${quarvel_gnu_crt_library} kernel32)
endfunction()

# Makes a C program (a test host) use the given runtime instead of the
# toolchain's default msvcrt.dll: the driver's own list of libraries names
# msvcrt, so it is replaced whole. The start-up code and libmingwex work on
# every one of these runtimes.
function(quarvel_windows_host_runtime target crt)
    quarvel_gnu_crt(${crt})
    target_compile_definitions(${target} PRIVATE ${quarvel_gnu_crt_definitions})
    target_link_options(${target} PRIVATE -nodefaultlibs)
    target_link_libraries(${target} PRIVATE mingw32 gcc mingwex ${quarvel_gnu_crt_library} kernel32)
endfunction()

# quarvel.lib, the import library for MSVC hosts: GNU dlltool writes an
# archive of .idata objects, which link.exe does not take as its own.
# (None for a static library: there is no DLL to import from.)
if(QUARVEL_LIBRARY_TYPE STREQUAL "STATIC")
elseif(QUARVEL_LLVM_DLLTOOL)
    quarvel_add_other_import_library(quarvel_msvc_import_lib quarvel.lib)
else()
    message(WARNING "llvm-dlltool not found: no quarvel.lib for MSVC hosts (Debian package llvm-16)")
endif()
