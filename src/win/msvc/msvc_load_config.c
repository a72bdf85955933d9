/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * The load configuration of quarvel.dll when it is linked by link.exe or
 * lld-link, and the few symbols it points at. A C runtime's start-up code
 * would bring all of this; the DLL links none, so it brings its own.
 *
 * Control Flow Guard: the compiler routes every indirect call (the host's
 * callback, above all) through __guard_check_icall_fptr (32-bit) or
 * __guard_dispatch_icall_fptr (64-bit), and the linker writes the table of
 * valid call targets. The loader enforces the guard only for an image whose
 * load configuration names those pointers and that table: it then replaces
 * the pointers with its own checker. Without enforcement they lead to the
 * do-nothing routines below, and the call simply goes ahead.
 *
 * Stack cookies (/GS): the loader also fills __security_cookie with a random
 * value when the load configuration names it and it still holds the
 * documented default. So the DLL runs no code of its own at load time.
 *
 * SafeSEH (32-bit): the linker's table of registered exception handlers. The
 * DLL has none, so the linker marks it NO_SEH as well.
 *
 * The layout is the PE format's IMAGE_LOAD_CONFIG_DIRECTORY up to GuardFlags
 * (Windows 8.1); it is written out here because Wine's winnt.h, which stands
 * in for the SDK in the clang-cl build, stops before the guard fields.
 */
#include <stddef.h>
#include <stdint.h>

/* The names below are the toolchain's own: the linker fills them in, the
 * loader and the /GS and /guard:cf code read them, so they cannot be other
 * than reserved identifiers.
 * NOLINTBEGIN(bugprone-reserved-identifier) */

/* Provided by the linker. The "addresses" of the counts and the flags are
 * their values (absolute symbols). */
extern const uintptr_t __guard_fids_table[];
extern const char __guard_fids_count;
extern const char __guard_flags;
#if defined(_M_IX86)
extern const uintptr_t __safe_se_handler_table[];
extern const char __safe_se_handler_count;
#endif

/* The checker takes the call target in ECX/RCX and must leave every
 * register as it found it; an empty function does. */
static void __fastcall guard_check_icall_nop(uintptr_t target)
{
    (void)target;
}

/* Read-only once loaded; the loader alone rewrites them. */
#pragma section(".00cfg", read)
__declspec(allocate(".00cfg")) void *__guard_check_icall_fptr = (void *)guard_check_icall_nop;
#if defined(_M_X64)
/* Jumps to the target in RAX: machine code, so it lives in
 * msvc_guard_dispatch_x64.asm. */
void quarvel_guard_dispatch_nop(void);
__declspec(allocate(".00cfg")) void *__guard_dispatch_icall_fptr = (void *)
    quarvel_guard_dispatch_nop;
#endif

/* The default value that tells the loader to replace it. */
#if defined(_WIN64)
uintptr_t __security_cookie = 0x00002B992DDFA232ull;
#else
uintptr_t __security_cookie = 0xBB40E64Eu;
#endif

/* The check that functions compiled with /GS call against it is machine
 * code: msvc_security_check_cookie_<arch>.asm. */

struct load_config {
    uint32_t size;
    uint32_t time_date_stamp;
    uint16_t major_version;
    uint16_t minor_version;
    uint32_t global_flags_clear;
    uint32_t global_flags_set;
    uint32_t critical_section_default_timeout;
    uintptr_t decommit_free_block_threshold;
    uintptr_t decommit_total_free_threshold;
    uintptr_t lock_prefix_table;
    uintptr_t maximum_allocation_size;
    uintptr_t virtual_memory_threshold;
    /* ProcessHeapFlags then ProcessAffinityMask on 32-bit, the other way
     * round on 64-bit; both stay zero. */
    uintptr_t process_heap_flags_or_affinity_mask;
    uint32_t process_affinity_mask_or_heap_flags;
    uint16_t csd_version;
    uint16_t dependent_load_flags;
    uintptr_t edit_list;
    uintptr_t security_cookie;
    uintptr_t se_handler_table;
    uintptr_t se_handler_count;
    uintptr_t guard_cf_check_function_pointer;
    uintptr_t guard_cf_dispatch_function_pointer;
    uintptr_t guard_cf_function_table;
    uintptr_t guard_cf_function_count;
    /* GuardFlags is 32 bits. Held in a pointer-wide field so that C can
     * initialise it from a linker symbol's address (C cannot narrow an
     * address in a constant); on 64-bit its upper half lies past `size`
     * and is zero. */
    uintptr_t guard_flags;
};

/* The name is what the linker looks for to fill the load configuration
 * entry of the data directory. */
const struct load_config _load_config_used = {
    .size = offsetof(struct load_config, guard_flags) + sizeof(uint32_t),
    .security_cookie = (uintptr_t)&__security_cookie,
#if defined(_M_IX86)
    .se_handler_table = (uintptr_t)__safe_se_handler_table,
    .se_handler_count = (uintptr_t)&__safe_se_handler_count,
#endif
    .guard_cf_check_function_pointer = (uintptr_t)&__guard_check_icall_fptr,
#if defined(_M_X64)
    .guard_cf_dispatch_function_pointer = (uintptr_t)&__guard_dispatch_icall_fptr,
#endif
    .guard_cf_function_table = (uintptr_t)__guard_fids_table,
    .guard_cf_function_count = (uintptr_t)&__guard_fids_count,
    .guard_flags = (uintptr_t)&__guard_flags,
};
/* NOLINTEND(bugprone-reserved-identifier) */
