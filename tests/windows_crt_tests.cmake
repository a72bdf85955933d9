# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Every C runtime flavour of quarvel.dll that this build makes: a host of
# the same runtime keeps its lines and the library's in order in a redirected
# standard output and unloads or keeps the DLL as it should; and each DLL's
# own tables. The whole suite runs against the selected flavour (quarvel).
get_target_property(quarvel_built_crts quarvel QUARVEL_CRTS_BUILT)
find_program(QUARVEL_WINDRES NAMES ${QUARVEL_TOOLCHAIN_PREFIX}windres windres)

function(quarvel_add_binary_check name check crt file)
    string(REPLACE "_" "-" check ${check})
    add_test(NAME ${name}
        COMMAND ${quarvel_artifact_check} pe-${check} ${file}
            --crt=${crt}
            --objdump=${CMAKE_OBJDUMP}
            --windres=${QUARVEL_WINDRES}
            --bits=${CMAKE_SIZEOF_VOID_P}
            --version=${PROJECT_VERSION}
            ${quarvel_interface_arguments})
endfunction()

foreach(crt IN LISTS quarvel_built_crts)
    get_target_property(dll quarvel::${crt} ALIASED_TARGET)
    set(host quarvel_crt_host_${crt})
    add_executable(${host} hosts/crt_host.c)
    target_include_directories(${host} PRIVATE ${PROJECT_SOURCE_DIR}/include)
    quarvel_windows_host_runtime(${host} ${crt})
    add_dependencies(${host} ${dll})

    quarvel_add_test(NAME host.same_runtime.${crt}
        COMMAND ${CMAKE_COMMAND}
            -DHOST=$<TARGET_FILE:${host}>
            -DLIBRARY=$<TARGET_FILE:${dll}>
            -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/hosts/crt_host.expected
            -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
            -DCRLF=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/hosts/compare_output.cmake)
    # Without this the order test would prove nothing.
    quarvel_add_binary_check(binary.host_runtime.${crt} host_runtime ${crt} $<TARGET_FILE:${host}>)

    quarvel_add_binary_check(binary.resources.${crt} resources ${crt} $<TARGET_FILE:${dll}>)
    # The selected flavour has these under the names every build uses.
    if(NOT crt STREQUAL QUARVEL_WINDOWS_CRT)
        foreach(check exports imports hardening)
            quarvel_add_binary_check(binary.${check}.${crt} ${check} ${crt} $<TARGET_FILE:${dll}>)
        endforeach()
    endif()
endforeach()

# A host on the Universal C runtime with its standard output in a Unicode
# mode, where that runtime takes the library's narrow printf for an invalid
# parameter: the misuses must leave the host running, its handlers uncalled
# and its thread's own handler in place.
if("ucrt" IN_LIST quarvel_built_crts)
    get_target_property(dll quarvel::ucrt ALIASED_TARGET)
    add_executable(quarvel_unicode_stdout_host hosts/unicode_stdout_host.c)
    target_include_directories(quarvel_unicode_stdout_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
    quarvel_windows_host_runtime(quarvel_unicode_stdout_host ucrt)
    add_dependencies(quarvel_unicode_stdout_host ${dll})
    quarvel_add_test(NAME host.unicode_stdout.ucrt
        COMMAND quarvel_unicode_stdout_host $<TARGET_FILE:${dll}>)
endif()

# The subproject and mingw-w64's static library, as their users take them,
# are rows of the consumer table (consumers.cmake).
