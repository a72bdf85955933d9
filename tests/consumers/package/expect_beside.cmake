# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# cmake -DPROGRAM=... -DFOLDER=... -DLIBRARY=name -P expect_beside.cmake
# A parent that gathers its programs and DLLs in one folder: the program was
# built in FOLDER, and the library there beside it, where Windows finds it.
get_filename_component(built_in ${PROGRAM} DIRECTORY)
if(NOT built_in STREQUAL FOLDER OR NOT EXISTS ${FOLDER}/${LIBRARY})
    file(GLOB_RECURSE found ${FOLDER}/../*.dll ${FOLDER}/../*.exe)
    message(FATAL_ERROR "${PROGRAM} and ${LIBRARY} not side by side in the parent's folder ${FOLDER}; built: ${found}")
endif()
message(STATUS "${PROGRAM} and ${LIBRARY} side by side in the parent's folder")
