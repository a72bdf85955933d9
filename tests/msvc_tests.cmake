# Tests of quarvel.dll as built in MSVC's dialect (clang-cl here, or Visual
# Studio). GoogleTest is not built: the clang-cl toolchain has no C++
# standard library. Instead the test programs of the mingw-w64 build of the
# same architecture (QUARVEL_MINGW_BUILD_DIR) run against this DLL, in that
# build's Wine prefix; a C host compiled and linked by this toolchain runs
# against each flavour; and the binaries' tables are checked.
set(QUARVEL_MINGW_BUILD_DIR "" CACHE PATH
    "Build tree of the mingw-w64 preset of this architecture, whose test programs run against this DLL")
if(QUARVEL_MINGW_BUILD_DIR AND NOT DEFINED QUARVEL_WINEPREFIX)
    set(QUARVEL_WINEPREFIX ${QUARVEL_MINGW_BUILD_DIR}/wineprefix)
endif()
include(windows_tests.cmake)

# The binary checks read the tables with LLVM's llvm-readobj (Visual Studio
# ships it with its clang-cl component).
find_program(QUARVEL_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14
    HINTS ${QUARVEL_LLVM_BIN} /usr/lib/llvm-14/bin)
if(NOT QUARVEL_LLVM_READOBJ)
    message(WARNING "llvm-readobj not found: the binary checks are left out")
endif()

# The DLL target of a flavour: the selected one is quarvel itself.
function(quarvel_flavour_target out crt)
    if(crt STREQUAL QUARVEL_WINDOWS_CRT)
        set(${out} quarvel PARENT_SCOPE)
    else()
        set(${out} quarvel_${crt} PARENT_SCOPE)
    endif()
endfunction()

# What the host imports besides the four functions: its runtime's printf
# (and puts, which the compiler makes of a printf of a plain line), exit, and
# the kernel's events and clock.
set(quarvel_host_imports_kernel32 KERNEL32.dll:CloseHandle@4,CreateEventW@16,GetCurrentThreadId@0,QueryPerformanceCounter@4,QueryPerformanceFrequency@4,ResetEvent@4,SetEvent@4,WaitForSingleObject@8)
set(quarvel_host_imports_msvcrt msvcrt.dll:exit,printf,puts)
set(quarvel_host_imports_msvcr80 MSVCR80.dll:exit,printf,puts)
set(quarvel_host_imports_ucrt
    api-ms-win-crt-runtime-l1-1-0.dll:exit
    api-ms-win-crt-stdio-l1-1-0.dll:__acrt_iob_func,__stdio_common_vfprintf,puts)

quarvel_msvc_import_libraries(quarvel_host_kernel32_libraries quarvel_host_imports_kernel32)
set(quarvel_host_import_libraries ${quarvel_host_kernel32_libraries})

get_property(quarvel_crts_built GLOBAL PROPERTY QUARVEL_WINDOWS_CRTS_BUILT)
foreach(crt IN LISTS quarvel_crts_built)
    quarvel_flavour_target(dll ${crt})

    # The host, beside the flavour's DLL, on the same runtime.
    quarvel_msvc_import_libraries(runtime_libraries quarvel_host_imports_${crt})
    list(APPEND quarvel_host_import_libraries ${runtime_libraries})
    set(host quarvel_import_host_${crt})
    add_executable(${host} import_host.c)
    quarvel_msvc_crt_definitions(crt_definitions ${crt})
    target_compile_definitions(${host} PRIVATE ${crt_definitions})
    # No stack cookie support outside the DLL; the host has no buffers.
    target_compile_options(${host} PRIVATE /GS-)
    target_link_options(${host} PRIVATE
        /NODEFAULTLIB /ENTRY:import_host_start /SUBSYSTEM:CONSOLE /MANIFEST:NO)
    target_link_libraries(${host} PRIVATE ${dll} ${runtime_libraries} ${quarvel_host_kernel32_libraries})
    set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:${dll}>)
    add_dependencies(${host} quarvel_host_import_libraries)
    quarvel_add_test(NAME host.import_library.${crt}
        COMMAND ${CMAKE_COMMAND}
            -DHOST=$<TARGET_FILE:${host}>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/import_host.expected
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DCRLF=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/compare_output.cmake)

    if(NOT QUARVEL_LLVM_READOBJ)
        continue()
    endif()
    foreach(check exports imports hardening load_config resources)
        add_test(NAME binary.${crt}.${check}
            COMMAND ${CMAKE_COMMAND}
                -DCHECK=${check}
                -DREADOBJ=${QUARVEL_LLVM_READOBJ}
                -DFILE=$<TARGET_FILE:${dll}>
                -DBITS=${CMAKE_SIZEOF_VOID_P}
                -DCRT=${crt}
                -DVERSION=${PROJECT_VERSION}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_hardening.cmake)
    endforeach()
    add_test(NAME binary.${crt}.import_library
        COMMAND ${CMAKE_COMMAND}
            -DCHECK=import_library
            -DREADOBJ=${QUARVEL_LLVM_READOBJ}
            -DFILE=$<TARGET_LINKER_FILE:${dll}>
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe_hardening.cmake)
endforeach()
add_custom_target(quarvel_host_import_libraries DEPENDS ${quarvel_host_import_libraries})

# The drop-in: the mingw-w64 build's programs on msvcrt.dll, whose output
# order with the library's messages holds only with a DLL on that runtime.
if(QUARVEL_MINGW_BUILD_DIR AND "msvcrt" IN_LIST quarvel_crts_built)
    quarvel_flavour_target(dll msvcrt)
    foreach(program quarvel_tests quarvel_load_tests)
        quarvel_add_test(NAME drop_in.${program}
            COMMAND ${CMAKE_COMMAND}
                -DPROGRAM=${QUARVEL_MINGW_BUILD_DIR}/bin/${program}.exe
                -DLIBRARY=$<TARGET_FILE:${dll}>
                -DDIR=${CMAKE_CURRENT_BINARY_DIR}/drop-in/${program}
                -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                -DARGS=--gtest_color=no
                -P ${CMAKE_CURRENT_SOURCE_DIR}/run_drop_in.cmake)
    endforeach()
    quarvel_add_test(NAME drop_in.load_by_path
        COMMAND ${CMAKE_COMMAND}
            -DHOST=${QUARVEL_MINGW_BUILD_DIR}/bin/quarvel_loader_host.exe
            -DLIBRARY=$<TARGET_FILE:${dll}>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/loader_host.expected
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DCRLF=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/compare_output.cmake)
endif()
