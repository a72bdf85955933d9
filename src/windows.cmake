# quarvel.dll: four undecorated exports from quarvel.def, imports from
# KERNEL32.dll and the C runtime DLL only, no start-up code of its own.
add_library(quarvel SHARED platform_windows.cpp quarvel.def)
set_target_properties(quarvel PROPERTIES
    PREFIX ""
    OUTPUT_NAME quarvel
    IMPORT_PREFIX "lib"
    IMPORT_SUFFIX ".dll.a")

# The runtime's own printf, so the host's printf and ours share one stream.
target_compile_definitions(quarvel PRIVATE __USE_MINGW_ANSI_STDIO=0)

# The entry symbol carries stdcall decoration on 32-bit x86 only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quarvel_dll_entry _quarvel_DllEntry@12)
else()
    set(quarvel_dll_entry quarvel_DllEntry)
endif()

target_link_options(quarvel PRIVATE
    -nostartfiles
    -static-libgcc
    -Wl,--entry,${quarvel_dll_entry}
    -Wl,--dynamicbase
    -Wl,--nxcompat
    $<$<EQUAL:${CMAKE_SIZEOF_VOID_P},8>:-Wl,--high-entropy-va>
    -Wl,--no-undefined
    -Wl,--exclude-all-symbols
    # Without the toolchain's start-up code nothing would apply them; the
    # library imports only functions, so it needs none.
    -Wl,--disable-runtime-pseudo-reloc)
target_link_libraries(quarvel PRIVATE msvcrt kernel32)

# quarvel.lib, the import library for MSVC hosts, made from the same .def.
find_program(QUARVEL_DLLTOOL NAMES ${QUARVEL_TOOLCHAIN_PREFIX}dlltool dlltool)
if(QUARVEL_DLLTOOL)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(quarvel_machine i386)
    else()
        set(quarvel_machine i386:x86-64)
    endif()
    add_custom_command(
        OUTPUT ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/quarvel.lib
        COMMAND ${QUARVEL_DLLTOOL} -m ${quarvel_machine}
                -d ${CMAKE_CURRENT_SOURCE_DIR}/quarvel.def
                -D quarvel.dll
                -l ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/quarvel.lib
        DEPENDS quarvel.def
        COMMENT "Import library for MSVC: quarvel.lib")
    add_custom_target(quarvel_msvc_import_lib ALL
        DEPENDS ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/quarvel.lib)
endif()
