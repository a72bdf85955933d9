# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Tests of quarvel.dll as built in MSVC's dialect (clang-cl here, or Visual
# Studio). GoogleTest is not built: the clang-cl toolchain has no C++
# standard library. Instead the test programs of the mingw-w64 build of the
# same architecture (QUARVEL_MINGW_BUILD_DIR) run against this DLL, in the
# Wine prefix that the presets share; a C host compiled and linked by this
# toolchain runs against each flavour; and the binaries' tables are checked.
set(QUARVEL_MINGW_BUILD_DIR "" CACHE PATH
    "Build tree of the mingw-w64 preset of this architecture, whose test programs run against this DLL")

# The binary checks read the tables with GNU objdump and windres of
# mingw-w64 (as in that build) and with LLVM's llvm-readobj (Visual Studio
# ships it with its clang-cl component); without them they skip.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quarvel_mingw_prefix i686-w64-mingw32-)
    set(quarvel_mingw_binutils binutils-mingw-w64-i686)
else()
    set(quarvel_mingw_prefix x86_64-w64-mingw32-)
    set(quarvel_mingw_binutils binutils-mingw-w64-x86-64)
endif()
find_program(QUARVEL_PE_OBJDUMP ${quarvel_mingw_prefix}objdump)
find_program(QUARVEL_PE_WINDRES ${quarvel_mingw_prefix}windres)
find_program(QUARVEL_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-16
    HINTS ${QUARVEL_LLVM_BIN} /usr/lib/llvm-16/bin)
if(NOT QUARVEL_PE_OBJDUMP OR NOT QUARVEL_PE_WINDRES OR NOT QUARVEL_LLVM_READOBJ)
    message(WARNING "mingw-w64's objdump and windres, and llvm-readobj, are needed for all binary checks")
endif()

# A static library asked for stops the configure, saying why.
add_test(NAME configure.static_library_refused
    COMMAND ${CMAKE_COMMAND}
        -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/static-refused
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DGENERATOR=${CMAKE_GENERATOR}
        -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/release/msvc_static_test.cmake)

get_target_property(quarvel_crts_built quarvel QUARVEL_CRTS_BUILT)
foreach(crt IN LISTS quarvel_crts_built)
    get_target_property(dll quarvel::${crt} ALIASED_TARGET)

    # The host, beside the flavour's DLL, on the same runtime.
    set(host quarvel_import_host_${crt})
    add_executable(${host} hosts/import_host.c)
    quarvel_windows_host_runtime(${host} ${crt})
    target_link_options(${host} PRIVATE /ENTRY:import_host_start)
    target_link_libraries(${host} PRIVATE ${dll})
    set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:${dll}>)
    quarvel_add_test(NAME host.import_library.${crt}
        COMMAND ${CMAKE_COMMAND}
            -DHOST=$<TARGET_FILE:${host}>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/hosts/import_host.expected
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DCRLF=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/compare_output.cmake)

    # The tables every build's DLL is checked for, read as for the mingw-w64
    # DLLs, with the same expectations per runtime.
    foreach(check exports imports hardening resources)
        quarvel_add_tool_test(NAME binary.${crt}.${check}
            TOOLS ${quarvel_mingw_prefix}objdump QUARVEL_PE_OBJDUMP ${quarvel_mingw_binutils}
                ${quarvel_mingw_prefix}windres QUARVEL_PE_WINDRES ${quarvel_mingw_binutils}
            COMMAND ${quarvel_artifact_check} pe-${check} $<TARGET_FILE:${dll}>
                --crt=${crt}
                --objdump=${QUARVEL_PE_OBJDUMP}
                --windres=${QUARVEL_PE_WINDRES}
                --bits=${CMAKE_SIZEOF_VOID_P}
                --version=${PROJECT_VERSION}
                ${quarvel_interface_arguments})
    endforeach()
    # What MSVC's linker adds, and quarvel.lib.
    foreach(check guard load-config)
        string(REPLACE "-" "_" test_check ${check})
        quarvel_add_tool_test(NAME binary.${crt}.${test_check} TOOLS llvm-readobj QUARVEL_LLVM_READOBJ llvm-16
            COMMAND ${quarvel_artifact_check} pe-${check} $<TARGET_FILE:${dll}>
                --readobj=${QUARVEL_LLVM_READOBJ}
                --bits=${CMAKE_SIZEOF_VOID_P})
    endforeach()
    quarvel_add_tool_test(NAME binary.${crt}.import_library TOOLS llvm-readobj QUARVEL_LLVM_READOBJ llvm-16
        COMMAND ${quarvel_artifact_check} import-library $<TARGET_LINKER_FILE:${dll}>
            --readobj=${QUARVEL_LLVM_READOBJ} ${quarvel_interface_arguments})
endforeach()

# The drop-in: the mingw-w64 build's programs against this build's DLL of
# the same runtime, since their output order with the library's messages
# holds only then. Its per-runtime hosts (order, FreeLibrary) for each
# flavour; its suites and load-by-path host, on msvcrt.dll, for that one.
if(QUARVEL_MINGW_BUILD_DIR)
    foreach(crt IN LISTS quarvel_crts_built)
        get_target_property(dll quarvel::${crt} ALIASED_TARGET)
        quarvel_add_test(NAME drop_in.same_runtime.${crt}
            COMMAND ${CMAKE_COMMAND}
                -DHOST=${QUARVEL_MINGW_BUILD_DIR}/bin/quarvel_crt_host_${crt}.exe
                -DLIBRARY=$<TARGET_FILE:${dll}>
                -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/hosts/crt_host.expected
                -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                -DCRLF=ON
                -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/compare_output.cmake)
    endforeach()
endif()
# The mingw-w64 build's host on the UCRT with a Unicode-mode stdout, against
# this build's UCRT DLL: its print must not end the host nor reach its
# handlers, and must put the thread's own handler back.
if(QUARVEL_MINGW_BUILD_DIR AND "ucrt" IN_LIST quarvel_crts_built)
    get_target_property(dll quarvel::ucrt ALIASED_TARGET)
    quarvel_add_test(NAME drop_in.unicode_stdout.ucrt
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
            ${QUARVEL_MINGW_BUILD_DIR}/bin/quarvel_unicode_stdout_host.exe $<TARGET_FILE:${dll}>)
endif()
if(QUARVEL_MINGW_BUILD_DIR AND "msvcrt" IN_LIST quarvel_crts_built)
    get_target_property(dll quarvel::msvcrt ALIASED_TARGET)
    foreach(program quarvel_tests quarvel_load_tests quarvel_host_pattern_tests)
        quarvel_add_test(NAME drop_in.${program}
            COMMAND ${CMAKE_COMMAND}
                -DPROGRAM=${QUARVEL_MINGW_BUILD_DIR}/bin/${program}.exe
                -DLIBRARY=$<TARGET_FILE:${dll}>
                -DDIR=${CMAKE_CURRENT_BINARY_DIR}/drop-in/${program}
                -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                -DARGS=--gtest_color=no
                -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/run_drop_in.cmake)
        # One test for the whole program; scripts/test.sh lists the cases
        # that skip in it from its output in CTest's record.
    endforeach()
    quarvel_add_test(NAME drop_in.load_by_path
        COMMAND ${CMAKE_COMMAND}
            -DHOST=${QUARVEL_MINGW_BUILD_DIR}/bin/quarvel_loader_host.exe
            -DLIBRARY=$<TARGET_FILE:${dll}>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/hosts/loader_host.expected
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DCRLF=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/compare_output.cmake)
endif()

# The stack-cookie check of the DLL's source, called as cl.exe's epilogues
# call it (with the return value live in EAX:EDX or RAX) and with a wrong
# cookie.
enable_language(ASM_MASM)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(quarvel_cookie_arch x86)
else()
    set(quarvel_cookie_arch x64)
endif()
foreach(check registers wrong_cookie)
    set(host quarvel_cookie_check_${check})
    add_executable(${host} hosts/cookie_check_host.c
        hosts/cookie_check_calls_${quarvel_cookie_arch}.asm
        ${PROJECT_SOURCE_DIR}/src/win/msvc/msvc_security_check_cookie_${quarvel_cookie_arch}.asm)
    quarvel_windows_host_runtime(${host} ${QUARVEL_WINDOWS_CRT})
    target_link_options(${host} PRIVATE /ENTRY:cookie_check_${check}_start)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_compile_options(${host} PRIVATE $<$<COMPILE_LANGUAGE:ASM_MASM>:/safeseh>)
    endif()
endforeach()
quarvel_add_test(NAME cookie_check.keeps_every_register
    COMMAND ${CMAKE_COMMAND}
        -DHOST=$<TARGET_FILE:quarvel_cookie_check_registers>
        -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/hosts/cookie_check_host.expected
        -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
        -DCRLF=ON
        -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/compare_output.cmake)
quarvel_add_test(NAME cookie_check.fast_fails_on_a_wrong_cookie
    COMMAND ${CMAKE_COMMAND}
        -DHOST=$<TARGET_FILE:quarvel_cookie_check_wrong_cookie>
        -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/check_fast_fail.cmake)

# The ZIP of this build, checked as the mingw-w64 build's is. Its users'
# programs, and those of the mingw-w64 build's ZIP, are rows of the consumer
# table (consumers.cmake), as is a Debug parent's subproject.
if(QUARVEL_PACKAGE AND QUARVEL_PE_OBJDUMP)
    find_program(QUARVEL_MANDOC mandoc)
    get_target_property(quarvel_package_crts quarvel QUARVEL_CRTS_BUILT)
    string(REPLACE ";" "," quarvel_package_crts "${quarvel_package_crts}")
    add_test(NAME package.zip
        COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DZIP=quarvel-${PROJECT_VERSION}-win$<IF:$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>,32,64>-msvc.zip
            -DMANUALS=$<BOOL:${QUARVEL_MANDOC}>
            -DCRTS=${quarvel_package_crts} -DOBJDUMP=${QUARVEL_PE_OBJDUMP} -DGUARD_CF=ON
            -DPYTHON3=${QUARVEL_PYTHON3} -DARTIFACT_CHECK=${quarvel_artifact_check_script}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/check_package.cmake)
endif()
