/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/* A user's program: builds against quarvel, runs one callback and says so.
 * On Windows it is linked against quarvel's import library, so it starts
 * only if quarvel.dll is where Windows looks, beside the program. */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep, under -std=c11 too */
#endif
#include <quarvel.h>

#include <stdio.h>
#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>
#else
#include <stdatomic.h>
#include <time.h>
#endif

static int says(int ran)
{
    puts(ran ? "consumer: callback ran" : "consumer: callback did not run");
    return ran ? 0 : 1;
}

#ifdef _WIN32
/* The callback's word that it ran, and its thread, which the program waits
 * for before it ends: a process that ends while a thread is still leaving
 * can be killed on the way out (seen under Wine), output and all. */
struct ran {
    HANDLE event;
    HANDLE worker;
};

static void QUARVEL_CALL done(void *context)
{
    struct ran *ran = context;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &ran->worker,
                    SYNCHRONIZE, FALSE, 0);
    SetEvent(ran->event);
}

static int run(void)
{
    struct ran ran = {CreateEventW(NULL, TRUE, FALSE, NULL), NULL};
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, done, &ran);
    quarvel_StartThread(thread, 10);
    const int ok = WaitForSingleObject(ran.event, 30000) == WAIT_OBJECT_0;
    if (ok && ran.worker) {
        WaitForSingleObject(ran.worker, 30000);
        CloseHandle(ran.worker);
    }
    quarvel_DeleteThread(thread);
    CloseHandle(ran.event);
    return says(ok);
}

/* The entry point where no C runtime start-up code is at hand (the clang-cl
 * toolchain of the tests); exit() flushes stdout. */
void __cdecl consumer_start(void)
{
    exit(run());
}
#else
static void QUARVEL_CALL done(void *flag)
{
    atomic_store((atomic_int *)flag, 1);
}

static int run(void)
{
    atomic_int flag = 0;
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, done, &flag);
    quarvel_StartThread(thread, 10);
    for (int i = 0; i < 3000 && !atomic_load(&flag); ++i) {
        nanosleep(&(struct timespec){0, 10000000L}, NULL);
    }
    quarvel_DeleteThread(thread);
    return says(atomic_load(&flag));
}
#endif

int main(void)
{
    return run();
}
