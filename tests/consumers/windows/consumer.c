/*
 * SPDX-License-Identifier: MIT
 * SPDX-FileCopyrightText: the quarvel developers
 *
 * A Windows user's program: runs one callback and says so. Linked against
 * quarvel's import library, so it starts only if quarvel.dll is where
 * Windows looks, beside the program.
 */
#include <quarvel.h>

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static void QUARVEL_CALL done(void *event)
{
    SetEvent((HANDLE)event);
}

static int run(void)
{
    HANDLE ran = CreateEventW(NULL, TRUE, FALSE, NULL);
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, done, ran);
    quarvel_StartThread(thread, 10);
    const int ok = WaitForSingleObject(ran, 30000) == WAIT_OBJECT_0;
    quarvel_DeleteThread(thread);
    CloseHandle(ran);
    puts(ok ? "consumer: callback ran" : "consumer: callback did not run");
    return ok ? 0 : 1;
}

int main(void)
{
    return run();
}

/* The entry point where no C runtime start-up code is at hand (the clang-cl
 * toolchain of these tests); exit() flushes stdout. */
void __cdecl consumer_start(void)
{
    exit(run());
}
