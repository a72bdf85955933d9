# libquarvel.so: only libc underneath, four names exported, hardened.
add_library(quarvel SHARED platform_posix.cpp)
set_target_properties(quarvel PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})

set(quarvel_hardening_compile
    -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
    # Everything is bound at load time (-z now), so calls into libc can go
    # straight through the GOT: no PLT stub on the start path.
    -fno-plt)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    list(APPEND quarvel_hardening_compile -fcf-protection=full)
endif()
target_compile_options(quarvel_core PRIVATE ${quarvel_hardening_compile})
target_compile_options(quarvel PRIVATE ${quarvel_hardening_compile})

target_link_options(quarvel PRIVATE
    # No libstdc++, libm or libgcc_s when nothing of theirs is used.
    -Wl,--as-needed
    -Wl,--no-undefined
    -Wl,-z,relro,-z,now
    -Wl,-z,noexecstack
    # The toolchain's start-up objects only run constructors, destructors and
    # atexit handlers, of which the library has none: leave them out, so that
    # loading and unloading the library runs none of its code.
    $<$<NOT:$<BOOL:${QUARVEL_SANITIZED}>>:-nostartfiles>)

# The four functions under one symbol version, everything else local; the
# map is a link input, so editing it relinks.
set(quarvel_version_script ${CMAKE_CURRENT_SOURCE_DIR}/quarvel.map)
target_link_options(quarvel PRIVATE -Wl,--version-script=${quarvel_version_script})
set_property(TARGET quarvel APPEND PROPERTY LINK_DEPENDS ${quarvel_version_script})
