# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DCHECK=exports|imports|hardening -DLIBRARY=... -DFORMAT=elf|pe
#       [-DOBJDUMP=... -DREADELF=... -DNM=... -DBITS=4|8 -DSANITIZED=ON|OFF -DFORTIFIED=1|0]
#       [-DFORTIFIED_CALLS=__printf_chk,...]
#       [-DTHREAD_LIBRARY=libpthread.so.0] [-DDL_LIBRARY=libdl.so.2] [-DC_LIBRARY=libc.so]
#       -P check_binary.cmake
# Windows also: -DCRT=msvcrt|msvcr80|ucrt, the DLL's C runtime, and
#   -DCHECK=resources -DWINDRES=... -DVERSION=x.y.z   its version resource and manifest
#   -DCHECK=host_runtime -DLIBRARY=program.exe        a program imports that runtime only
# Reads the built library's own tables and fails with what it found.
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

# What the Windows DLL of each C runtime flavour imports from its runtime.
set(runtime_dlls_msvcrt msvcrt.dll)
set(runtime_dlls_msvcr80 msvcr80.dll)
set(runtime_dlls_ucrt api-ms-win-crt-heap-l1-1-0.dll api-ms-win-crt-runtime-l1-1-0.dll
    api-ms-win-crt-stdio-l1-1-0.dll)
set(runtime_functions_msvcrt _beginthread free malloc printf)
set(runtime_functions_msvcr80 ${runtime_functions_msvcrt})
# The UCRT's printf is an inline wrapper around its common entry; the
# thread's invalid-parameter handler is set around it (print_message_ucrt.cpp).
set(runtime_functions_ucrt _beginthread _set_thread_local_invalid_parameter_handler free malloc
    __acrt_iob_func __stdio_common_vfprintf)
set(runtime_family_msvcrt "^msvcrt\\.dll$")
set(runtime_family_msvcr80 "^msvcr80\\.dll$")
set(runtime_family_ucrt "^api-ms-win-crt-[a-z]+-l1-1-0\\.dll$")
# How the version resource's FileDescription names the runtime.
set(runtime_named_msvcrt "msvcrt\\.dll")
set(runtime_named_msvcr80 "MSVCR80\\.dll")
set(runtime_named_ucrt "Universal C runtime")

# The export address table as dumpbin and dependency viewers show it: one
# slot per exported name, numbered from ordinal 1, none empty. (A linker may
# write base 0 and a leading slot with RVA 0, which the names alone hide.)
function(pe_export_slots headers names)
    list(LENGTH names wanted)
    if(NOT headers MATCHES "\nOrdinal Base[ \t]+([0-9]+)\n")
        message(FATAL_ERROR "no ordinal base in the export table")
    endif()
    set(base ${CMAKE_MATCH_1})
    if(NOT headers MATCHES "\n[ \t]*Export Address Table[ \t]+([0-9a-fA-F]+)\n")
        message(FATAL_ERROR "no export address table size in the export table")
    endif()
    math(EXPR slots "0x${CMAKE_MATCH_1}")
    string(REGEX MATCH "Export Address Table -- Ordinal Base[^\n]*\n([ \t]+\\[[^\n]*\n)*" table "${headers}")
    string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+" listed "${table}")
    list(LENGTH listed listed_count)
    set(empty ${listed})
    list(FILTER empty INCLUDE REGEX " 0+$")
    if(NOT base EQUAL 1 OR NOT slots EQUAL wanted OR NOT listed_count EQUAL wanted OR empty)
        message(FATAL_ERROR "export address table: ordinal base ${base}, ${slots} slots "
            "(${listed_count} listed, empty: ${empty}); wanted base 1 and ${wanted} slots, none empty")
    endif()
    message(STATUS "export address table: ordinal base 1, ${wanted} slots, none empty")
endfunction()

# The dynamic symbols as nm prints them in the POSIX format, one
# "name type value [size]" line each: the same from GNU and LLVM nm on every
# architecture, where readelf's table grows per-architecture columns (the
# ELFv2 local entry point of ppc64el, "[<localentry>: 8]"). A name comes as
# name@version (a reference, or not the default) or name@@version. Sets
# <out>_names (name with its version) and <out>_types, in the same order.
function(elf_dynamic_symbols out)
    run_tool(listing ${NM} --dynamic --format=posix ${ARGN} ${LIBRARY})
    string(REGEX MATCHALL "[^\n]+" lines "${listing}")
    set(names)
    set(types)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
            list(APPEND names "${CMAKE_MATCH_1}")
            list(APPEND types "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    set(${out}_names "${names}" PARENT_SCOPE)
    set(${out}_types "${types}" PARENT_SCOPE)
endfunction()

# name@version or name@@version split into the name and "@version" (empty
# when unversioned).
function(split_version versioned_name name_out version_out)
    string(FIND "${versioned_name}" "@" at)
    if(at EQUAL -1)
        set(${name_out} "${versioned_name}" PARENT_SCOPE)
        set(${version_out} "" PARENT_SCOPE)
    else()
        string(SUBSTRING "${versioned_name}" 0 ${at} name)
        string(SUBSTRING "${versioned_name}" ${at} -1 version)
        set(${name_out} "${name}" PARENT_SCOPE)
        set(${version_out} "${version}" PARENT_SCOPE)
    endif()
endfunction()

# The symbols that the library takes from other libraries, by name alone.
function(elf_undefined_names out)
    elf_dynamic_symbols(undefined --undefined-only)
    set(names)
    foreach(versioned_name IN LISTS undefined_names)
        split_version("${versioned_name}" name version)
        list(APPEND names ${name})
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(FORMAT STREQUAL "elf")
    if(CHECK STREQUAL "exports")
        # Every defined dynamic symbol, with its version: each function
        # under its version node, and besides them only the linker's marker
        # symbol of each node (an absolute symbol named after it). GNU nm
        # shows the marker bare (QUARVEL_1.0), LLVM nm with its version
        # (QUARVEL_1.0@@QUARVEL_1.0).
        run_tool(versions ${READELF} -VW ${LIBRARY})
        # One line per definition; GNU and LLVM readelf differ in how they
        # print its offset (000000 or 0x0000), which is not read.
        string(REGEX MATCHALL "Flags: none +Index: [0-9]+ +Cnt: [0-9]+ +Name: [^ \n]+" nodes "${versions}")
        list(TRANSFORM nodes REPLACE ".*Name: " "")
        expect_list("version nodes defined" "${nodes}" "${QUARVEL_VERSION_NODES}")
        elf_dynamic_symbols(defined --defined-only)
        set(names)
        foreach(versioned_name type IN ZIP_LISTS defined_names defined_types)
            # Local symbols (the section symbols that the ARM linkers put in
            # the table, in lower case): nothing a host can bind to.
            if(type MATCHES "^[a-z]$")
                continue()
            endif()
            split_version("${versioned_name}" name version)
            list(FIND nodes "${name}" node)
            if(type STREQUAL "A" AND node GREATER -1 AND (version STREQUAL "" OR version STREQUAL "@@${name}"))
                continue()
            endif()
            list(APPEND names ${name}${version})
        endforeach()
        set(versioned_exports)
        foreach(node IN LISTS QUARVEL_VERSION_NODES)
            foreach(name IN LISTS QUARVEL_EXPORTS_${node})
                list(APPEND versioned_exports ${name}@@${node})
            endforeach()
        endforeach()
        expect_list("exported symbols" "${names}" "${versioned_exports}")
    elseif(CHECK STREQUAL "imports")
        run_tool(dynamic ${READELF} -dW ${LIBRARY})
        string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*Shared library: \\[[^]]+\\]" needed "${dynamic}")
        list(TRANSFORM needed REPLACE ".*Shared library: \\[([^]]+)\\]" "\\1")
        if(SANITIZED)
            list(FILTER needed EXCLUDE REGEX "^lib(asan|ubsan|tsan)")
        endif()
        # THREAD_LIBRARY: where the C library keeps its threads apart (glibc before 2.34).
        # DL_LIBRARY: where it keeps dlsym apart (glibc before 2.34).
        # C_LIBRARY: its name, when it is not glibc's (musl's is libc.so).
        if(NOT C_LIBRARY)
            set(C_LIBRARY libc.so.6)
        endif()
        set(expected_needed ${C_LIBRARY} ${THREAD_LIBRARY} ${DL_LIBRARY})
        elf_undefined_names(undefined)
        list(FIND undefined __stack_chk_guard canary)
        if(canary GREATER -1)
            # Where the stack protector's canary is a variable of the dynamic
            # loader's (arm64, armhf, armel, riscv64, mips64el, mipsel)
            # rather than a word of the thread's TCB, the loader is needed by
            # name too: ld-linux-<arch>.so.N, or ld.so.1 on MIPS.
            set(loader ${needed})
            list(FILTER loader INCLUDE REGEX "^ld(64)?(-linux[-a-z0-9_]*)?\\.so\\.[0-9]+$")
            list(LENGTH loader loaders)
            if(NOT loaders EQUAL 1)
                message(FATAL_ERROR "the stack protector's canary (__stack_chk_guard) is the dynamic "
                    "loader's, but the library needs ${loaders} loaders: ${needed}")
            endif()
            list(APPEND expected_needed ${loader})
            message(STATUS "the stack protector's canary comes from the dynamic loader, ${loader}")
        endif()
        expect_list("needed libraries" "${needed}" "${expected_needed}")
        expect_match("SONAME" "${dynamic}" "Library soname: \\[libquarvel\\.so\\.[0-9]+\\]")
        # TIME_BITS_64_OFFERED: a 32-bit target whose glibc offers 64-bit
        # time (_TIME_BITS=64, 2.34 and later). The clock is then read and
        # slept on through glibc's 64-bit time entry points, and none of
        # those with a 32-bit time_t is left.
        if(TIME_BITS_64_OFFERED)
            foreach(call __clock_gettime64 __clock_nanosleep_time64)
                list(FIND undefined ${call} found)
                if(found EQUAL -1)
                    message(FATAL_ERROR "64-bit time: the library does not call ${call} (it calls: ${undefined})")
                endif()
            endforeach()
            foreach(call clock_gettime clock_nanosleep)
                list(FIND undefined ${call} found)
                if(found GREATER -1)
                    message(FATAL_ERROR "64-bit time: the library calls ${call}, which has a 32-bit time_t")
                endif()
            endforeach()
            message(STATUS "64-bit time: __clock_gettime64 and __clock_nanosleep_time64, no 32-bit time calls")
        endif()
    elseif(CHECK STREQUAL "hardening")
        run_tool(dynamic ${READELF} -dW ${LIBRARY})
        run_tool(segments ${READELF} -lW ${LIBRARY})
        run_tool(header ${READELF} -hW ${LIBRARY})
        if(segments MATCHES "\n *GNU_RELRO ")
            message(STATUS "full RELRO: GNU_RELRO: yes")
        elseif(header MATCHES "\n *Machine: +MIPS")
            # binutils' MIPS layout puts .got after the end of the RELRO
            # region (ld --verbose: DATA_SEGMENT_RELRO_END comes before it)
            # and .dynamic in the read-only segment; no flag moves them. With
            # no start files the library has nothing else that RELRO would
            # cover, and the linker then writes no GNU_RELRO segment: what
            # must hold is that nothing but the GOT and plain data is
            # writable.
            run_tool(sections ${READELF} -SW ${LIBRARY})
            string(REGEX MATCHALL "\n *\\[ *[0-9]+\\] [^ ]+ +[A-Z_]+ +[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ +[A-Za-z]*W[A-Za-z]*"
                writable "${sections}")
            list(TRANSFORM writable REPLACE "^\n *\\[ *[0-9]+\\] ([^ ]+) .*" "\\1")
            set(outside_relro ${writable})
            list(FILTER outside_relro EXCLUDE REGEX "^\\.(got|s?data|s?bss)$")
            if(outside_relro)
                message(FATAL_ERROR "full RELRO: no GNU_RELRO segment, and writable sections that it "
                    "would protect: ${outside_relro} (writable: ${writable})")
            endif()
            message(STATUS "full RELRO: nothing to cover on MIPS, whose GOT lies outside RELRO "
                "(writable: ${writable})")
        else()
            message(FATAL_ERROR "full RELRO: no GNU_RELRO segment")
        endif()
        expect_match("full RELRO: BIND_NOW" "${dynamic}" "BIND_NOW")
        expect_match("non-executable stack" "${segments}" "GNU_STACK[^\n]* RW ")
        expect_no_match("text relocations" "${dynamic}" "TEXTREL")
        elf_undefined_names(undefined)
        list(FIND undefined __stack_chk_fail protector)
        if(protector EQUAL -1)
            message(FATAL_ERROR "stack protector: the library does not call __stack_chk_fail")
        endif()
        message(STATUS "stack protector: yes")
        if(FORTIFIED AND NOT SANITIZED)
            # FORTIFIED_CALLS: the checked forms that the build found its
            # compiler and C library give the library's calls (none: clang
            # with glibc 2.36 leaves printf as it is in C++).
            set(fortified ${undefined})
            list(FILTER fortified INCLUDE REGEX "^__[a-z]+_chk$")
            string(REPLACE "," ";" FORTIFIED_CALLS "${FORTIFIED_CALLS}")
            if(FORTIFIED_CALLS)
                expect_list("fortified calls" "${fortified}" "${FORTIFIED_CALLS}")
            else()
                expect_list("fortified calls (none with this compiler and C library: printf stays printf)"
                    "${fortified}" "")
            endif()
        endif()
        if(NOT SANITIZED)
            # Nothing of the library's own runs when it is loaded or unloaded.
            expect_no_match("load or unload code" "${dynamic}" "\\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\\)")
        endif()
    endif()
elseif(FORMAT STREQUAL "pe")
    run_tool(headers ${OBJDUMP} -p ${LIBRARY})
    if(CHECK STREQUAL "exports")
        # The table runs from its heading to the next empty line.
        string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table.*" table "${headers}")
        string(FIND "${table}" "\n\n" table_end)
        string(SUBSTRING "${table}" 0 ${table_end} table)
        string(REGEX MATCHALL "\\[ *[0-9]+\\] [^ \t\r\n]+" names "${table}")
        list(TRANSFORM names REPLACE "^\\[ *[0-9]+\\] " "")
        expect_list("exported names" "${names}" "${expected_exports}")
        pe_export_slots("${headers}" "${expected_exports}")
    elseif(CHECK STREQUAL "imports")
        string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
        list(TRANSFORM dlls REPLACE "DLL Name: " "")
        list(TRANSFORM dlls TOLOWER)
        expect_list("imported DLLs" "${dlls}" "kernel32.dll;${runtime_dlls_${CRT}}")
        # What each imports, by name: the platform services and nothing more.
        string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+  [A-Za-z_0-9]+" entries "${headers}")
        list(TRANSFORM entries REPLACE ".* ([A-Za-z_0-9]+)$" "\\1")
        expect_list("imported functions" "${entries}"
            "GetModuleHandleExW;QueryPerformanceCounter;QueryPerformanceFrequency;Sleep;${runtime_functions_${CRT}}")
    elseif(CHECK STREQUAL "host_runtime")
        string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
        list(TRANSFORM dlls REPLACE "DLL Name: " "")
        list(TRANSFORM dlls TOLOWER)
        set(others ${dlls})
        list(FILTER others EXCLUDE REGEX "${runtime_family_${CRT}}|^kernel32\\.dll$")
        set(runtime ${dlls})
        list(FILTER runtime INCLUDE REGEX "${runtime_family_${CRT}}")
        if(others OR NOT runtime)
            message(FATAL_ERROR "a host on ${CRT} imports: ${dlls}")
        endif()
        message(STATUS "a host on ${CRT} imports: ${dlls}")
    elseif(CHECK STREQUAL "resources")
        run_tool(resources ${WINDRES} -i ${LIBRARY} -O rc)
        string(REPLACE "." ", " version_words "${VERSION}")
        expect_match("FILEVERSION ${version_words}, 0" "${resources}" "FILEVERSION ${version_words}, 0\n")
        expect_match("PRODUCTVERSION ${version_words}, 0" "${resources}" "PRODUCTVERSION ${version_words}, 0\n")
        foreach(field "FileVersion\", \"${VERSION}" "ProductVersion\", \"${VERSION}"
                "OriginalFilename\", \"quarvel\\.dll" "FileDescription\", \"[^\"]*${runtime_named_${CRT}}[^\"]*")
            expect_match("VALUE \"${field}\"" "${resources}" "VALUE \"${field}\"")
        endforeach()
        # windres shows the manifest as strings with doubled quotes.
        string(REGEX MATCH "\n2 24 [^\n]*\nBEGIN\n(  \"[^\n]*\n)+END" manifest "${resources}")
        if(CRT STREQUAL "msvcr80")
            if(BITS EQUAL 4)
                set(architecture x86)
            else()
                set(architecture amd64)
            endif()
            string(REPLACE "\"\"" "\"" manifest "${manifest}")
            foreach(attribute "name=\"Microsoft\\.VC80\\.CRT\"" "version=\"8\\.0\\.50727\\.[0-9]+\""
                    "processorArchitecture=\"${architecture}\"" "publicKeyToken=\"1fc8b3b9a1e18e3b\"")
                expect_match("manifest (resource 2) binds ${attribute}" "${manifest}"
                    "<dependentAssembly>[^<]*<assemblyIdentity[^>]* ${attribute}")
            endforeach()
        else()
            expect_no_match("manifest resource" "${resources}" "\n[0-9]+ 24 ")
        endif()
    elseif(CHECK STREQUAL "hardening")
        if(BITS EQUAL 4)
            expect_match("PE32 (32-bit)" "${headers}" "Magic[ \t]+010b")
        else()
            expect_match("PE32+ (64-bit)" "${headers}" "Magic[ \t]+020b")
        endif()
        string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${headers}")
        math(EXPR flags "0x${CMAKE_MATCH_1}")
        math(EXPR dynamic_base "${flags} & 0x40")
        math(EXPR nx_compat "${flags} & 0x100")
        if(NOT dynamic_base OR NOT nx_compat)
            message(FATAL_ERROR "DllCharacteristics 0x${CMAKE_MATCH_1}: DYNAMIC_BASE and NX_COMPAT wanted")
        endif()
        message(STATUS "DYNAMIC_BASE and NX_COMPAT: yes (0x${CMAKE_MATCH_1})")
        if(BITS EQUAL 8)
            math(EXPR high_entropy_va "${flags} & 0x20")
            if(NOT high_entropy_va)
                message(FATAL_ERROR "DllCharacteristics 0x${CMAKE_MATCH_1}: HIGH_ENTROPY_VA wanted")
            endif()
            message(STATUS "HIGH_ENTROPY_VA: yes")
        endif()
        expect_match("relocations for ASLR" "${headers}" "Base Relocation Directory \\[\\.reloc\\]|\\.reloc")
        expect_match("no thread-local storage (callbacks)" "${headers}" "Entry 9 0+ 0+ Thread Storage Directory")
    endif()
else()
    message(FATAL_ERROR "FORMAT must be elf or pe")
endif()
