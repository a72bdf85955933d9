# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DCHECK=guard|load_config|import_library -DREADOBJ=llvm-readobj
#       -DFILE=quarvel.dll|quarvel.lib [-DBITS=4|8] -P check_pe_hardening.cmake
# What MSVC's linker adds to a Windows DLL and Windows shops scan for, read
# with llvm-readobj (check_binary.cmake has the exports, imports and
# resources): Control Flow Guard, SafeSEH, the load configuration; and an
# import library in the short import format.
include(${CMAKE_CURRENT_LIST_DIR}/check_helpers.cmake)

function(read_tables out)
    run_tool(text ${READOBJ} ${ARGN} ${FILE})
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A hexadecimal field of llvm-readobj's output as a number: "Name: 0x..."
# or, for flags that it spells out one per line, "Name [ (0x...)".
function(hex_field out text name)
    if(NOT text MATCHES "\n *${name}(: | \\[ \\()0x([0-9A-Fa-f]+)")
        message(FATAL_ERROR "${name}: not in the output")
    endif()
    math(EXPR value "0x${CMAKE_MATCH_2}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

function(expect_bits what value mask)
    math(EXPR set "${value} & ${mask}")
    if(NOT set EQUAL ${mask})
        math(EXPR shown "${value}" OUTPUT_FORMAT HEXADECIMAL)
        message(FATAL_ERROR "${what}: not set (${shown})")
    endif()
    message(STATUS "${what}: yes")
endfunction()

if(CHECK STREQUAL "guard")
    read_tables(headers --file-headers)
    string(REGEX MATCH "ImageOptionalHeader {.*" optional "${headers}")
    string(REGEX MATCH "\n  Characteristics \\[ \\(0x([0-9A-F]+)\\)" _ "${optional}")
    math(EXPR flags "0x${CMAKE_MATCH_1}")
    expect_bits("GUARD_CF" ${flags} 0x4000)
    if(BITS EQUAL 4)
        # 32-bit exceptions dispatch through handlers on the stack; the DLL
        # must either list the valid ones (SafeSEH) or declare it has none.
        math(EXPR no_seh "${flags} & 0x400")
        read_tables(config --coff-load-config)
        if(NOT config MATCHES "SEHandlerCount: [1-9]" AND NOT no_seh)
            message(FATAL_ERROR "neither NO_SEH nor a SafeSEH handler table")
        endif()
        message(STATUS "NO_SEH or a SafeSEH table: yes")
    endif()
elseif(CHECK STREQUAL "load_config")
    read_tables(config --coff-load-config)
    hex_field(guard_flags "${config}" "GuardFlags")
    # CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT: the loader enforces the
    # guard only with both, and with the checker's pointer to replace.
    expect_bits("GuardFlags CF_INSTRUMENTED" ${guard_flags} 0x100)
    expect_bits("GuardFlags CF_FUNCTION_TABLE_PRESENT" ${guard_flags} 0x400)
    hex_field(check_pointer "${config}" "GuardCFCheckFunction")
    hex_field(table "${config}" "GuardCFFunctionTable")
    hex_field(cookie "${config}" "SecurityCookie")
    foreach(field check_pointer table cookie)
        if(${field} EQUAL 0)
            message(FATAL_ERROR "load configuration: no ${field}")
        endif()
    endforeach()
    if(BITS EQUAL 8)
        hex_field(dispatch_pointer "${config}" "GuardCFCheckDispatch")
        if(dispatch_pointer EQUAL 0)
            message(FATAL_ERROR "load configuration: no dispatch pointer for 64-bit guarded calls")
        endif()
    endif()
    message(STATUS "load configuration: guard check pointer, function table and stack cookie present")
elseif(CHECK STREQUAL "import_library")
    # lib.exe's short import format: one import member per function, beside
    # the import descriptor and the two null entries. GNU dlltool writes
    # ordinary objects with .idata sections instead.
    read_tables(members)
    string(REGEX MATCHALL "Format: COFF-import-file" imports "${members}")
    string(REGEX MATCHALL "Symbol: __imp__?quarvel_[A-Za-z]+" symbols "${members}")
    list(TRANSFORM symbols REPLACE "Symbol: __imp__?" "")
    list(LENGTH imports count)
    list(LENGTH expected_exports wanted)
    if(NOT count EQUAL wanted)
        message(FATAL_ERROR "short import members: ${count}, ${wanted} wanted\n${members}")
    endif()
    expect_list("short import members for" "${symbols}" "${expected_exports}")
    string(REGEX MATCHALL "\nFormat: [^\n]+" formats "${members}")
    list(FILTER formats EXCLUDE REGEX "COFF-import-file")
    list(LENGTH formats objects)
    if(objects GREATER 3)
        message(FATAL_ERROR "${objects} ordinary objects beside the import members, 3 wanted (descriptor, null descriptor, null thunk)")
    endif()
    message(STATUS "archive: ${count} short import members, ${objects} descriptor objects")
else()
    message(FATAL_ERROR "unknown CHECK ${CHECK}")
endif()
