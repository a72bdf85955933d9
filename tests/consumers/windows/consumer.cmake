# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers
#
# What the Windows test consumers share: the program, and for the clang-cl
# toolchain of these tests, which has neither C runtime start-up code nor an
# SDK's import libraries, the entry point and the import libraries that the
# test hands in (CONSUMER_SYSTEM_LIBRARIES, joined by '|' to pass through a
# command line). Visual Studio needs none of that.
add_executable(consumer ${CMAKE_CURRENT_LIST_DIR}/consumer.c)
target_link_libraries(consumer PRIVATE quarvel::quarvel)
if(MSVC AND CONSUMER_SYSTEM_LIBRARIES)
    target_compile_options(consumer PRIVATE /GS- /Zl)
    target_link_options(consumer PRIVATE /ENTRY:consumer_start /NODEFAULTLIB /SUBSYSTEM:CONSOLE)
    string(REPLACE "|" ";" system_libraries "${CONSUMER_SYSTEM_LIBRARIES}")
    target_link_libraries(consumer PRIVATE ${system_libraries})
endif()
# Which import library the program was linked with, for the test to read.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/import_library.txt CONTENT "$<TARGET_LINKER_FILE:quarvel::quarvel>")
