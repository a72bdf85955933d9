/*
 * SPDX-License-Identifier: MIT
 * SPDX-FileCopyrightText: the quarvel developers
 *
 * The DLL's stack-cookie check, linked from the DLL's own source into this
 * host with a cookie of the host's: called as cl.exe's epilogues call it, it
 * must leave every register as it found it; called with a wrong cookie, it
 * must end the process at once. Built twice, once per entry point.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

uintptr_t __security_cookie = (uintptr_t)0x5A5A1234u;

int __cdecl cookie_check_changed_registers(void);
void __cdecl cookie_check_with_a_wrong_cookie(void);

void __cdecl cookie_check_registers_start(void)
{
    const int changed = cookie_check_changed_registers();
    if (changed != 0) {
        printf("cookie check: registers changed (mask 0x%x)\n", changed);
        exit(1);
    }
    printf("cookie check: every register kept\n");
    exit(0);
}

/* Nothing printed before the check: a process that ends at once leaves its
 * buffered output unwritten. */
void __cdecl cookie_check_wrong_cookie_start(void)
{
    cookie_check_with_a_wrong_cookie();
    printf("cookie check: came back from a wrong cookie\n");
    exit(0);
}
