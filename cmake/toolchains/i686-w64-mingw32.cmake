# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# Cross-build for Windows with Debian's mingw-w64 (i686; see w64-mingw32-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUARVEL_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/w64-mingw32-cross.cmake)
