# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Windows with Debian's mingw-w64 (x86_64; see w64-mingw32-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QUARVEL_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/w64-mingw32-cross.cmake)
