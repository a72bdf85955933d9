# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the quarvel developers

# The same sources and tools make the same library, byte for byte, wherever
# the tree lies and whenever it is built (scripts/release.sh relies on it;
# so do users who rebuild a release to check it):
#   - GCC and clang write the source and build folders into the debug
#     information, and so into the GNU build ID of libquarvel.so: both are
#     mapped to fixed absolute names, under which a debugger is pointed at
#     the sources (gdb: set substitute-path /usr/src/quarvel-<version> DIR).
#     (The build folder last: GCC and clang try the last mapping first, and
#     a build folder is often inside the source.)
#   - PE linkers write the link time into the file header and the export
#     directory: mingw-w64's ld leaves it out (--no-insert-timestamp);
#     lld-link and link.exe write a hash of the contents instead (/Brepro),
#     and clang-cl and cl.exe leave it out of their objects.
# Archives are written in a fixed order already: ar and llvm-dlltool add
# members in the order given, and Debian's binutils write no times, owners
# or modes (ar's D, their default); what other tools write is normalised
# by the release script.
# quarvel_reproducible(target): for the library's compile-options target.
set(QUARVEL_MAPPED_SOURCE_DIR /usr/src/quarvel-${PROJECT_VERSION})
function(quarvel_reproducible target)
    if(NOT MSVC)
        target_compile_options(${target} INTERFACE
            -ffile-prefix-map=${PROJECT_SOURCE_DIR}=${QUARVEL_MAPPED_SOURCE_DIR}
            -ffile-prefix-map=${PROJECT_BINARY_DIR}=${QUARVEL_MAPPED_SOURCE_DIR}/build)
    endif()
    if(WIN32 AND MSVC)
        target_compile_options(${target} INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:/Brepro>)
        target_link_options(${target} INTERFACE /Brepro)
    elseif(WIN32)
        target_link_options(${target} INTERFACE LINKER:--no-insert-timestamp)
    endif()
endfunction()
