# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DCPACK=... -DBUILD_DIR=... -DZIP=quarvel-<version>-<system>.zip
#       -DCRTS=msvcrt,msvcr80,ucrt -DOBJDUMP=... [-DMANUALS=ON] [-DGUARD_CF=ON]
#       -P check_package.cmake
# Makes the Windows ZIP with CPack and checks that it holds what users need:
# each C runtime flavour in a folder named after it, none that could pass for
# another, and what holds for all of them at the top.
# Not one left over from an earlier run.
file(REMOVE ${BUILD_DIR}/${ZIP})
execute_process(COMMAND ${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake
    WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
string(REPLACE "," ";" crts "${CRTS}")
set(top quarvel.def README.md LICENSE CHANGELOG.md)
# The manual pages, as HTML, when the build had mandoc to render them.
if(MANUALS)
    list(APPEND top share/doc/quarvel/quarvel.3.html share/doc/quarvel/quarvel_StartThread.3.html)
endif()
set(per_flavour bin/quarvel.dll lib/libquarvel.dll.a lib/quarvel.lib include/quarvel.h
    lib/cmake/quarvel/quarvelConfig.cmake lib/cmake/quarvel/quarvelTargets.cmake lib/pkgconfig/quarvel.pc)
# What the DLL in each folder must import, so that the folder tells the truth.
# (Compared in lower case: the linkers write the names as the .def has them.)
set(runtime_msvcrt "dll name: msvcrt\\.dll")
set(runtime_msvcr80 "dll name: msvcr80\\.dll")
set(runtime_ucrt "dll name: api-ms-win-crt-stdio-l1-1-0\\.dll")

# Named after its architecture and dialect, so that no two ZIPs clash.
set(zip ${BUILD_DIR}/${ZIP})
if(NOT EXISTS ${zip})
    file(GLOB made ${BUILD_DIR}/*.zip)
    message(FATAL_ERROR "${ZIP} not made; cpack made: ${made}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
message(STATUS "${zip}:\n${listing}")
string(REGEX MATCH "^[^/]+" root "${listing}")

function(expect_in_zip path)
    string(FIND "\n${listing}" "\n${root}/${path}\n" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${root}/${path} is missing from ${zip}")
    endif()
endfunction()

foreach(wanted IN LISTS top)
    expect_in_zip(${wanted})
endforeach()
set(allowed_dlls "")
foreach(crt IN LISTS crts)
    foreach(wanted IN LISTS per_flavour)
        expect_in_zip(${crt}/${wanted})
    endforeach()
    list(APPEND allowed_dlls ${root}/${crt}/bin/quarvel.dll)
endforeach()
string(REGEX MATCHALL "[^\n]*quarvel[^\n/]*\\.(dll|lib|a)\n" binaries "${listing}")
list(TRANSFORM binaries STRIP)
string(REPLACE "," "|" crt_alternatives "${CRTS}")
list(FILTER binaries EXCLUDE REGEX "^${root}/(${crt_alternatives})/(bin|lib)/")
if(binaries)
    message(FATAL_ERROR "outside the flavour folders: ${binaries}")
endif()

set(unpacked ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE rc)
foreach(crt IN LISTS crts)
    execute_process(COMMAND ${OBJDUMP} -p ${unpacked}/${root}/${crt}/bin/quarvel.dll
        OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
    string(TOLOWER "${headers}" lower_case_headers)
    if(NOT rc EQUAL 0 OR NOT lower_case_headers MATCHES "${runtime_${crt}}")
        message(FATAL_ERROR "${crt}/bin/quarvel.dll is not the ${crt} flavour (wanted ${runtime_${crt}})")
    endif()
    message(STATUS "${crt}/bin/quarvel.dll imports its runtime: ${CMAKE_MATCH_0}")
    # MSVC's dialect: what sets these DLLs apart from the mingw-w64 ones.
    if(GUARD_CF)
        string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${headers}")
        math(EXPR guard_cf "0x${CMAKE_MATCH_1} & 0x4000")
        if(NOT guard_cf)
            message(FATAL_ERROR "${crt}/bin/quarvel.dll: no GUARD_CF (DllCharacteristics 0x${CMAKE_MATCH_1})")
        endif()
        message(STATUS "${crt}/bin/quarvel.dll carries GUARD_CF")
    endif()
endforeach()

# The ZIP's own README, not the project's: it says which folder is for which
# host, with the example to build from them.
file(READ ${unpacked}/${root}/README.md zip_readme)
foreach(wanted "for Windows" "`ucrt/`" "`msvcrt/`" "quarvel_StartThread(t, 500)" "cl /std:c11")
    string(FIND "${zip_readme}" "${wanted}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the ZIP's README.md does not say \"${wanted}\":\n${zip_readme}")
    endif()
endforeach()
if(zip_readme MATCHES "scripts/test\\.sh|## The two commands")
    message(FATAL_ERROR "the ZIP carries the project's README.md, not its own")
endif()
message(STATUS "README.md is the ZIP's own")
