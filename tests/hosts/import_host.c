/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * A Windows host as a Visual Studio user builds one: compiled by the MSVC
 * toolchain and linked against quarvel.lib alone, so the DLL is loaded by
 * its import table (no LoadLibrary). It prints its own lines between calls
 * that print the misuse lines; the test compares the output byte for byte,
 * so the host and the DLL must share one C runtime, and so one stdout.
 *
 * No C runtime start-up code is at hand for this toolchain here, so the
 * program has an entry point of its own and leaves through exit(), which
 * flushes stdout.
 */
#include "host.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

typedef struct {
    HANDLE ran;
    void *seen_arg;
    DWORD worker_thread;
    LARGE_INTEGER ran_at;
} CallbackRun;

static void QUARVEL_CALL on_callback(void *arg)
{
    CallbackRun *run = arg;
    QueryPerformanceCounter(&run->ran_at);
    run->seen_arg = arg;
    run->worker_thread = GetCurrentThreadId();
    SetEvent(run->ran);
}

/* In whole counter ticks: floating point would need the C runtime's start-up
 * support (__fltused), which this host has none of. */
static int at_least_ms_apart(LARGE_INTEGER from, LARGE_INTEGER to, uint32_t ms)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (to.QuadPart - from.QuadPart) * 1000 >= (LONGLONG)ms * frequency.QuadPart;
}

/* The DLL's stack cookie, found as the loader finds it: through the load
 * configuration. The loader replaces the default value that the DLL starts
 * with; the DLL itself runs no code at load time. */
static int stack_cookie_seeded(void)
{
    const BYTE *image = (const BYTE *)GetModuleHandleW(L"quarvel.dll");
    if (image == NULL) {
        return 0;
    }
    const IMAGE_NT_HEADERS *headers =
        (const IMAGE_NT_HEADERS *)(image + ((const IMAGE_DOS_HEADER *)image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY *entry =
        &headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
    if (entry->VirtualAddress == 0) {
        return 0;
    }
    const IMAGE_LOAD_CONFIG_DIRECTORY *config =
        (const IMAGE_LOAD_CONFIG_DIRECTORY *)(image + entry->VirtualAddress);
    if (config->SecurityCookie == 0) {
        return 0;
    }
    const ULONG_PTR cookie = *(const ULONG_PTR *)config->SecurityCookie;
#ifdef _WIN64
    return cookie != 0x00002B992DDFA232ull && cookie != 0;
#else
    return cookie != 0xBB40E64Eu && cookie != 0;
#endif
}

/* Starts the registered callback with a delay and waits for it. */
static int run_once(ThreadObject *thread, CallbackRun *run, uint32_t delay_ms)
{
    LARGE_INTEGER started;
    ResetEvent(run->ran);
    QueryPerformanceCounter(&started);
    quarvel_StartThread(thread, delay_ms);
    if (WaitForSingleObject(run->ran, 30000) != WAIT_OBJECT_0) {
        return 0;
    }
    return run->seen_arg == run && run->worker_thread != GetCurrentThreadId() &&
           at_least_ms_apart(started, run->ran_at, delay_ms);
}

static int run_host(void)
{
    printf("host: linked against quarvel.lib\n");
    if (!stack_cookie_seeded()) {
        return fail("the DLL's stack cookie still holds its default");
    }
    printf("host: the DLL's stack cookie was seeded when it was loaded\n");
    quarvel_DeleteThread(NULL);
    printf("host: after DeleteThread(NULL)\n");
    quarvel_RegisterCallback(NULL, on_callback, NULL);
    printf("host: after RegisterCallback(NULL, ...)\n");
    quarvel_StartThread(NULL, 0);
    printf("host: after StartThread(NULL, 0)\n");

    ThreadObject *thread = quarvel_NewThread();
    if (thread == NULL) {
        return fail("no thread object");
    }
    quarvel_StartThread(thread, 0);
    printf("host: after a start with no callback\n");

    CallbackRun run = {CreateEventW(NULL, TRUE, FALSE, NULL), NULL, 0, {0}};
    quarvel_RegisterCallback(thread, on_callback, &run);
    if (!run_once(thread, &run, 0)) {
        return fail("callback with no delay");
    }
    printf("host: callback ran with its argument on another thread\n");
    if (!run_once(thread, &run, 100)) {
        return fail("callback after 100 ms");
    }
    printf("host: callback ran after 100 ms, not early\n");
    quarvel_DeleteThread(thread);
    CloseHandle(run.ran);
    return 0;
}

void __cdecl import_host_start(void)
{
    exit(run_host());
}
