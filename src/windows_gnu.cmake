# The GCC / mingw-w64 dialect of quarvel.dll (see windows.cmake).

# The headers' runtime mode, so that what they declare (and printf turns
# into) matches the import library linked.
set(quarvel_crt_definitions_msvcrt "")
set(quarvel_crt_definitions_msvcr80 __MSVCRT_VERSION__=0x800)
set(quarvel_crt_definitions_ucrt _UCRT)
# mingw-w64's import libraries; libucrt.a imports through the API sets.
set(quarvel_crt_libraries_msvcrt msvcrt)
set(quarvel_crt_libraries_msvcr80 msvcr80)
set(quarvel_crt_libraries_ucrt ucrt)

# The entry symbol carries stdcall decoration on 32-bit x86 only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quarvel_dll_entry _quarvel_DllEntry@12)
else()
    set(quarvel_dll_entry quarvel_DllEntry)
endif()

function(quarvel_windows_dialect target crt)
    set_target_properties(${target} PROPERTIES
        IMPORT_PREFIX "lib"
        IMPORT_SUFFIX ".dll.a")
    # The runtime's own printf, so the host's printf and ours share one stream.
    target_compile_definitions(${target} PRIVATE
        __USE_MINGW_ANSI_STDIO=0 ${quarvel_crt_definitions_${crt}})
    target_link_options(${target} PRIVATE
        # No start-up code, and no library the driver would add by itself
        # (libgcc, mingwex, msvcrt): what the DLL links is named below.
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
    target_link_libraries(${target} PRIVATE ${quarvel_crt_libraries_${crt}} kernel32)
endfunction()
