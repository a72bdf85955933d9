/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * A host that knows the library only by its file: it loads it by path, looks
 * up the four functions by name, calls them through pointers of the
 * documented types, and unloads the library once its workers have ended.
 * Prints what it saw; the test compares that byte for byte.
 */
#ifndef _WIN32
#define _GNU_SOURCE
#endif
#include "host.h"
#include "host_clock.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
typedef HMODULE library_handle;
static library_handle load_library(const char *path)
{
    return LoadLibraryA(path);
}
static void *find_function(library_handle library, const char *name)
{
    return (void *)GetProcAddress(library, name);
}
static int unload_library(library_handle library)
{
    /* FreeLibrary reports success as nonzero and dlclose as 0; this turns the first into the
       second, so main tests one convention. */
    return FreeLibrary(library) ? 0 : -1;
}
#else
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
typedef void *library_handle;
static library_handle load_library(const char *path)
{
    /* RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
       and not a later call. RTLD_LOCAL keeps its symbols out of the global scope. */
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static void *find_function(library_handle library, const char *name)
{
    return dlsym(library, name);
}
static int unload_library(library_handle library)
{
    return dlclose(library);
}
#endif

typedef struct {
    /* Both the count of finished callbacks and the index of the next free slot in workers, which
       has room for two runs. */
    volatile long runs;
    void *seen_arg;
    /* Overwritten by each run, so it must be read before the next start. */
    double ran_at_ms;
#ifdef _WIN32
    DWORD host_thread;
    DWORD worker_thread;
    HANDLE workers[2];
#else
    pthread_t host_thread;
    int on_host_thread;
    pid_t workers[2];
#endif
} HostState;

static void QUARVEL_CALL on_callback(void *arg)
{
    HostState *state = arg;
    state->seen_arg = arg;
    state->ran_at_ms = now_ms();
#ifdef _WIN32
    state->worker_thread = GetCurrentThreadId();
    /* A handle of our own on this worker, to wait for its end later. */
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                    &state->workers[state->runs], SYNCHRONIZE, FALSE, 0);
    /* Comes last: a host that sees the new count also sees the fields written above. It also moves
       the index on, so the first run fills workers[0] and the second workers[1]. */
    InterlockedIncrement(&state->runs);
#else
    state->on_host_thread = pthread_equal(pthread_self(), state->host_thread);
    /* The kernel's thread id, not the pthread_t, because the entries of /proc/self/task are named
       by it. */
    state->workers[state->runs] = (pid_t)syscall(SYS_gettid);
    __atomic_add_fetch(&state->runs, 1, __ATOMIC_SEQ_CST);
#endif
}

static long runs_so_far(HostState *state)
{
#ifdef _WIN32
    /* Swapping 0 for 0 never changes the value, which makes this an atomic read. */
    return InterlockedCompareExchange(&state->runs, 0, 0);
#else
    return __atomic_load_n(&state->runs, __ATOMIC_SEQ_CST);
#endif
}

/* Returns 1 once at least count callbacks have finished, or 0 after 6000 looks with a pause of 5
   ms after each. */
static int wait_for_runs(HostState *state, long count)
{
    for (int waited = 0; waited < 30000; waited += 5) {
        if (runs_so_far(state) >= count) {
            return 1;
        }
        pause_ms(5);
    }
    return 0;
}

static int on_another_thread(const HostState *state)
{
#ifdef _WIN32
    return state->worker_thread != state->host_thread;
#else
    return !state->on_host_thread;
#endif
}

#ifndef _WIN32
static int thread_exists(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d", (int)tid);
    return access(path, F_OK) == 0;
}
#endif

/* The library's code must not be unmapped under a worker still returning
 * from the callback. */
static int wait_for_workers_to_end(HostState *state)
{
#ifdef _WIN32
    /* TRUE waits for both handles; a thread's handle is signalled when the thread ends, not when
       its callback returns. */
    return WaitForMultipleObjects(2, state->workers, TRUE, 30000) == WAIT_OBJECT_0;
#else
    for (int waited = 0; waited < 30000; waited += 5) {
        if (!thread_exists(state->workers[0]) && !thread_exists(state->workers[1])) {
            return 1;
        }
        pause_ms(5);
    }
    return 0;
#endif
}

int main(int argc, char **argv)
{
    const char *library_file = library_argument(argc, argv);
    if (library_file == NULL) {
        return 2;
    }
    library_handle library = load_library(library_file);
    if (library == NULL) {
        return fail("cannot load the library");
    }
    NewThreadFn new_thread = (NewThreadFn)find_function(library, "quarvel_NewThread");
    DeleteThreadFn delete_thread = (DeleteThreadFn)find_function(library, "quarvel_DeleteThread");
    RegisterCallbackFn register_callback =
        (RegisterCallbackFn)find_function(library, "quarvel_RegisterCallback");
    StartThreadFn start_thread = (StartThreadFn)find_function(library, "quarvel_StartThread");
    if (!new_thread || !delete_thread || !register_callback || !start_thread) {
        return fail("a function is missing");
    }
    printf("host: loaded the library, found 4 functions\n");

    HostState state;
    /* The count must start at 0, as the first callback uses it as an index. */
    memset(&state, 0, sizeof state);
#ifdef _WIN32
    state.host_thread = GetCurrentThreadId();
#else
    state.host_thread = pthread_self();
#endif

    /* No object exists yet: the host gets past these three calls only if each returns when given
       NULL. */
    delete_thread(NULL);
    register_callback(NULL, on_callback, &state);
    start_thread(NULL, 0);
    ThreadObject *thread = new_thread();
    if (thread == NULL) {
        return fail("no thread object");
    }
    /* Started before a callback is registered. The counts of 1 and 2 awaited below leave no place
       for a run from this start. */
    start_thread(thread, 10);

    register_callback(thread, on_callback, &state);
    start_thread(thread, 0);
    /* The wait stands first, so the other fields are read only after the callback has counted
       itself. */
    if (!wait_for_runs(&state, 1) || state.seen_arg != &state || !on_another_thread(&state)) {
        return fail("first callback");
    }
    printf("host: first callback ran with its argument on another thread\n");

    /* Taken before the start, so the measured span covers the whole delay: from 500.0, a run at
       600.3 gives 100.3 and passes, one at 599.9 fails. */
    const double second_start = now_ms();
    start_thread(thread, 100);
    if (!wait_for_runs(&state, 2) || state.ran_at_ms - second_start < 100.0) {
        return fail("second callback");
    }
    printf("host: second callback ran, not early\n");
    /* The second worker may still be returning from its callback here, since the count rises
       before on_callback ends. */
    delete_thread(thread);

    if (!wait_for_workers_to_end(&state)) {
        return fail("workers still running");
    }
    printf("host: every worker has ended\n");
    fflush(stdout);
    if (unload_library(library) != 0) {
        return fail("cannot unload the library");
    }
    printf("host: unloaded the library\n");
    return 0;
}
