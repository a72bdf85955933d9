# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DCPACK=... -DBUILD_DIR=... -DZIP=quarvel-<version>-<system>.zip
#       -DCRTS=msvcrt,ucrt,... -DOBJDUMP=... -DPYTHON3=... -DARTIFACT_CHECK=...
#       [-DMANUALS=ON] [-DGUARD_CF=ON] -P check_package.cmake
# Makes the Windows ZIP with CPack; what it must hold is checked by
# artifact_check.py zip (artifacts/zip.py).
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)
# Not one left over from an earlier run.
file(REMOVE ${BUILD_DIR}/${ZIP})
run(${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake WORKING_DIRECTORY ${BUILD_DIR})
# Named after its architecture and dialect, so that no two ZIPs clash.
if(NOT EXISTS ${BUILD_DIR}/${ZIP})
    file(GLOB made ${BUILD_DIR}/*.zip)
    message(FATAL_ERROR "${ZIP} not made; cpack made: ${made}")
endif()
set(options)
if(MANUALS)
    list(APPEND options manuals)
endif()
if(GUARD_CF)
    list(APPEND options guard_cf)
endif()
set(unpacked ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
execute_process(COMMAND ${PYTHON3} ${ARTIFACT_CHECK} zip ${BUILD_DIR}/${ZIP} ${unpacked} ${OBJDUMP} ${CRTS} ${options}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ZIP does not hold what it must (${rc})")
endif()
