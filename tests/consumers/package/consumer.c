/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/* Builds against an installed quarvel and runs one callback. */
#define _POSIX_C_SOURCE 200809L /* nanosleep, under -std=c11 too */
#include <quarvel.h>

#include <stdatomic.h>
#include <stdio.h>
#include <time.h>

static void QUARVEL_CALL done(void *flag)
{
    atomic_store((atomic_int *)flag, 1);
}

int main(void)
{
    atomic_int flag = 0;
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, done, &flag);
    quarvel_StartThread(thread, 10);
    for (int i = 0; i < 3000 && !atomic_load(&flag); ++i) {
        nanosleep(&(struct timespec){0, 10000000L}, NULL);
    }
    quarvel_DeleteThread(thread);
    puts(atomic_load(&flag) ? "consumer: callback ran" : "consumer: callback did not run");
    return atomic_load(&flag) ? 0 : 1;
}
