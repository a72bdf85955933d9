# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# libquarvel.so: only libc underneath, four names exported, hardened. Or
# libquarvel.a, where a static library is asked for (src/CMakeLists.txt):
# the same objects, and what they need named for the program's link.
add_library(quarvel ${QUARVEL_LIBRARY_TYPE} ${quarvel_posix_sources})
quarvel_library_from_core(quarvel)
# The stack size worked out for the C library's share of a thread's stack,
# on its own so that the benchmarks' raw pthread_create can ask the same.
# C libraries take that share differently, so the build asks which one it
# has: glibc announces itself in every header; musl deliberately has no
# macro of its own, so it is the C library that is not glibc.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <unistd.h>
#ifndef __GLIBC__
#error not glibc
#endif
int main() { return 0; }
]] QUARVEL_C_LIBRARY_IS_GLIBC)
check_cxx_source_compiles([[
#include <unistd.h>
#ifdef __GLIBC__
#error glibc
#endif
int main() { return 0; }
]] QUARVEL_C_LIBRARY_IS_NOT_GLIBC)
if(QUARVEL_C_LIBRARY_IS_GLIBC)
    set(QUARVEL_C_LIBRARY glibc)
elseif(QUARVEL_C_LIBRARY_IS_NOT_GLIBC)
    set(QUARVEL_C_LIBRARY musl)
else()
    message(FATAL_ERROR "cannot compile against the C library's <unistd.h> (see CMakeError.log)")
endif()
set(QUARVEL_C_LIBRARY ${QUARVEL_C_LIBRARY} PARENT_SCOPE)
message(STATUS "C library: ${QUARVEL_C_LIBRARY} (stack request from src/unix/posix_stack_${QUARVEL_C_LIBRARY}.cpp)")
add_library(quarvel_posix_stack OBJECT ${quarvel_posix_stack_sources_${QUARVEL_C_LIBRARY}})
if(QUARVEL_C_LIBRARY STREQUAL "glibc")
    # dlsym is in libc from glibc 2.34 on, in libdl before.
    include(CheckSymbolExists)
    check_symbol_exists(dlsym dlfcn.h QUARVEL_DLSYM_IN_LIBC)
    if(NOT QUARVEL_DLSYM_IN_LIBC)
        target_link_libraries(quarvel_posix_stack INTERFACE ${CMAKE_DL_LIBS})
        # Named by the library itself too, for a static one's programs.
        target_link_libraries(quarvel PRIVATE ${CMAKE_DL_LIBS})
    endif()
endif()
target_link_libraries(quarvel_posix_stack PRIVATE quarvel_compile_options)
target_include_directories(quarvel_posix_stack INTERFACE ${quarvel_posix_stack_include_dir})
set_target_properties(quarvel_posix_stack PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden)
target_link_libraries(quarvel PRIVATE $<BUILD_INTERFACE:quarvel_posix_stack>)
set_target_properties(quarvel PROPERTIES
    # A static library's objects can also go into a program's shared object.
    POSITION_INDEPENDENT_CODE ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})

# 64-bit time_t wherever the C library has it, as Debian builds its 32-bit
# architectures: a monotonic clock past 2^31 s (68 years: a long-running
# machine, or a checkpoint restored on another) can then still be read, and
# a deadline past it made. 64-bit targets and musl (1.2 and later) have it
# as they are; glibc on 32-bit targets from 2.34 on, with _TIME_BITS=64,
# which it takes only together with _FILE_OFFSET_BITS=64. Older glibc
# (Debian 11's 2.31) ignores the macros and keeps 32 bits: then the library
# sleeps relatively where the clock or the deadline does not fit
# (src/unix/platform_posix.cpp). No time_t crosses the library's interface,
# so its ABI is the same either way; the macros stay the build's own, never
# a consumer's. quarvel_time_bits carries them, for test hosts too.
add_library(quarvel_time_bits INTERFACE)
set(quarvel_time_t_probe [[
#include <time.h>
static_assert(sizeof(time_t) >= 8, "32-bit time_t");
int main() { return 0; }
]])
check_cxx_source_compiles("${quarvel_time_t_probe}" QUARVEL_TIME_T_IS_64_BIT)
if(QUARVEL_TIME_T_IS_64_BIT)
    message(STATUS "time_t: 64 bits")
else()
    set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
    check_cxx_source_compiles("${quarvel_time_t_probe}" QUARVEL_TIME_T_IS_64_BIT_WITH_TIME_BITS)
    unset(CMAKE_REQUIRED_DEFINITIONS)
    if(QUARVEL_TIME_T_IS_64_BIT_WITH_TIME_BITS)
        target_compile_definitions(quarvel_time_bits INTERFACE _FILE_OFFSET_BITS=64 _TIME_BITS=64)
        message(STATUS "time_t: 64 bits with _TIME_BITS=64 and _FILE_OFFSET_BITS=64")
    else()
        message(STATUS "time_t: 32 bits: the C library has no 64-bit time (glibc before 2.34)")
    endif()
endif()
# For the binary check: where the C library offers 64-bit time, the library
# must call its 64-bit time entry points.
set(QUARVEL_TIME_BITS_64_OFFERED ${QUARVEL_TIME_T_IS_64_BIT_WITH_TIME_BITS} PARENT_SCOPE)
foreach(target quarvel_core quarvel quarvel_posix_stack)
    target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:quarvel_time_bits>)
endforeach()

# Before glibc 2.34 the thread functions live in libpthread, not in libc.
# (A static library's programs get it through quarvel.pc's Libs.private, or
# from the CMake package, which finds Threads.)
find_package(Threads REQUIRED)
target_link_libraries(quarvel PRIVATE Threads::Threads)

# Some compilers (Ubuntu's GCC) already define _FORTIFY_SOURCE when
# optimising, some at a higher level than 2: redefining it would only lower
# it, with a warning on every file.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles([[
#ifndef _FORTIFY_SOURCE
#error _FORTIFY_SOURCE is not predefined
#endif
int main() { return 0; }
]] QUARVEL_COMPILER_FORTIFIES)
unset(CMAKE_REQUIRED_FLAGS)

# Which of the library's calls into the C library the compiler turns into
# their checked forms (__*_chk), for the binary check to expect exactly
# those. The one call that has such a form is print_message's printf, and
# whether it gets it depends on compiler and C library together: glibc 2.36
# turns printf into __printf_chk through an inline wrapper that needs GCC's
# __builtin_va_arg_pack, or else through a macro in C only; clang has no
# such builtin, so in the library's C++ printf stays printf. Found by
# compiling that call as the library does and reading the names the object
# refers to.
if(NOT DEFINED QUARVEL_FORTIFIED_CALLS)
    set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/fortify_probe)
    file(WRITE ${probe_dir}/probe.cpp
        "#include <cstdio>\nint quarvel_probe(const char *text) { return std::printf(\"%s\", text); }\n")
    set(probe_flags -O2)
    if(NOT QUARVEL_COMPILER_FORTIFIES)
        list(APPEND probe_flags -D_FORTIFY_SOURCE=2)
    endif()
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    try_compile(probe_built ${probe_dir}/build SOURCES ${probe_dir}/probe.cpp
        COMPILE_DEFINITIONS ${probe_flags}
        COPY_FILE ${probe_dir}/probe.a)
    unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
    set(fortified_calls)
    if(probe_built)
        file(STRINGS ${probe_dir}/probe.a fortified_calls REGEX "^__[a-z]+_chk$")
        list(REMOVE_DUPLICATES fortified_calls)
    endif()
    if(fortified_calls)
        message(STATUS "Calls of the library the compiler fortifies: ${fortified_calls}")
    else()
        message(STATUS "Calls of the library the compiler fortifies: none")
    endif()
    # Comma-separated, to pass through a test's command line.
    string(REPLACE ";" "," fortified_calls "${fortified_calls}")
    set(QUARVEL_FORTIFIED_CALLS "${fortified_calls}" CACHE INTERNAL
        "The __*_chk functions the library's calls become when optimised")
endif()

set(quarvel_hardening_compile
    -fstack-protector-strong
    $<$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<BOOL:${QUARVEL_COMPILER_FORTIFIES}>>>:-D_FORTIFY_SOURCE=2>
    # Everything is bound at load time (-z now), so calls into libc can go
    # straight through the GOT: no PLT stub on the start path.
    -fno-plt)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    list(APPEND quarvel_hardening_compile -fcf-protection=full)
endif()
target_compile_options(quarvel_core PRIVATE ${quarvel_hardening_compile})
target_compile_options(quarvel PRIVATE ${quarvel_hardening_compile})
target_compile_options(quarvel_posix_stack PRIVATE ${quarvel_hardening_compile})

target_link_options(quarvel PRIVATE
    # No libstdc++, libm or libgcc_s when nothing of theirs is used.
    -Wl,--as-needed
    -Wl,--no-undefined
    -Wl,-z,relro,-z,now
    -Wl,-z,noexecstack
    # The few helpers that some targets take from libgcc (32-bit ARM's
    # division) go into the library, rather than a libgcc_s.so dependency.
    -static-libgcc
    # A worker still runs the library's code after its callback returns, so
    # no host can tell when dlclose would be safe: keep the library mapped.
    -Wl,-z,nodelete
    # The toolchain's start-up objects only run constructors, destructors and
    # atexit handlers, of which the library has none: leave them out, so that
    # loading and unloading the library runs none of its code.
    $<$<NOT:$<BOOL:${QUARVEL_SANITIZED}>>:-nostartfiles>)

# The exported functions under their symbol versions, everything else
# local. A compatible addition goes into a new node that inherits the last;
# an incompatible change needs a new SONAME and a new node (see docs/abi.md). The script is written from cmake/exports.cmake and is a link
# input, so a changed list relinks.
set(quarvel_version_script ${CMAKE_CURRENT_BINARY_DIR}/quarvel.map)
quarvel_write_version_script(${quarvel_version_script})
target_link_options(quarvel PRIVATE -Wl,--version-script=${quarvel_version_script})
set_property(TARGET quarvel APPEND PROPERTY LINK_DEPENDS ${quarvel_version_script})
