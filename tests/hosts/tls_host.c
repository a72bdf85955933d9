/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * tls_host [MODULE]: a host with HOST_TLS_BYTES of thread-local data of its
 * own (0: none), aligned to HOST_TLS_ALIGN bytes if that is given, as
 * programs linking a few large libraries have; with MODULE, it first
 * dlopens that module (and its thread-local data) as plug-in hosts do. It
 * starts one worker; the callback measures the stack left below its own
 * frame and the whole stack, as the thread's bounds tell them, and then
 * really uses all but 4 KiB of the room promised. Exits 0 only if the callback ran, had its room,
 * got no outsized stack and came back.
 */
#define _GNU_SOURCE
#include <quarvel.h>

#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* What the callback is promised on Linux: the room of a Windows worker, the
 * 1 MiB of a program's default stack reserve, less the frames of the C
 * library's thread start and the library's own above the callback. */
#define PROMISED_STACK (1024 * 1024 - 2048)
#define PROBE_DEPTH (1024 * 1024 - 4096)
/* What no worker needs: a stack this large means the library asked for
 * thread-local storage that never comes out of it (32-bit hosts run out of
 * address space after a few hundred such workers). The build may say less,
 * for a C library that takes nothing out of the size asked for. */
#ifndef OUTSIZED_STACK
#define OUTSIZED_STACK (2 * 1024 * 1024)
#endif

#ifdef HOST_HIDES_GLIBC_FIGURE
/* Found before glibc's by the library's lookup (the host exports them): as
 * with a C library that keeps its figures to itself, the library must work
 * the size out from the loaded modules, which falls short of a large TLS
 * surplus, and pthread_create refuses it. The worker must get the default
 * stack then. */
size_t __pthread_get_minstack(const pthread_attr_t *attributes);
size_t __pthread_get_minstack(const pthread_attr_t *attributes)
{
    (void)attributes;
    return 0;
}

/* The C library's own threads code calls this one too (glibc 2.31's
 * libpthread, while the process starts): it gets the loader's answer, and
 * only the library is told nothing. */
void _dl_get_tls_static_info(size_t *size, size_t *alignment);
void _dl_get_tls_static_info(size_t *size, size_t *alignment)
{
    Dl_info caller;
    Dl_info library;
    if (dladdr(__builtin_return_address(0), &caller) != 0 &&
        dladdr((void *)(uintptr_t)quarvel_StartThread, &library) != 0 &&
        caller.dli_fbase == library.dli_fbase) {
        *size = 0;
        *alignment = 0;
        return;
    }
    void (*loaders)(size_t *, size_t *) = NULL;
    void *symbol = dlsym(RTLD_NEXT, "_dl_get_tls_static_info");
    memcpy(&loaders, &symbol, sizeof symbol);
    if (loaders == NULL) {
        *size = 0;
        *alignment = 0;
        return;
    }
    loaders(size, alignment);
}
#endif

#if HOST_TLS_BYTES > 0
#ifdef HOST_TLS_ALIGN
__thread volatile char host_tls[HOST_TLS_BYTES] __attribute__((aligned(HOST_TLS_ALIGN)));
#else
__thread volatile char host_tls[HOST_TLS_BYTES];
#endif
#endif

typedef struct {
    pthread_mutex_t lock;
    pthread_cond_t done_cv;
    int done;
    size_t usable;
    size_t stack_size;
    size_t probed;
} Report;

/* The room between this frame and the lowest address of the thread's stack,
 * and the size of that stack. */
static size_t stack_below_here(size_t *stack_size)
{
    pthread_attr_t attributes;
    void *lowest = NULL;
    size_t size = 0;
    char here;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    *stack_size = size;
    return (size_t)(&here - (char *)lowest);
}

/* Writes every byte of 512-byte frames until `depth` bytes below `top` are
 * in use; an overflow hits the guard page and ends the process. */
static __attribute__((noinline)) size_t touch_stack(const char *top, size_t depth)
{
    volatile char block[512];
    for (size_t i = 0; i < sizeof block; ++i) {
        block[i] = (char)i;
    }
    size_t used = (size_t)(top - (const char *)block);
    if (used < depth) {
        used = touch_stack(top, depth);
    }
    return used + (size_t)(block[0] & 0);
}

static void QUARVEL_CALL measure_and_probe(void *arg)
{
    Report *report = arg;
    char top;
    report->usable = stack_below_here(&report->stack_size);
    /* Said before the probe, which an overflow ends with the process. */
    printf("callback: %zu bytes of stack below its frame, a stack of %zu bytes\n", report->usable,
           report->stack_size);
    fflush(stdout);
    report->probed = touch_stack(&top, PROBE_DEPTH);
    pthread_mutex_lock(&report->lock);
    report->done = 1;
    pthread_cond_signal(&report->done_cv);
    pthread_mutex_unlock(&report->lock);
}

/* Generous for any machine or emulator: only a worker that never started
 * waits this long. */
static int wait_done(Report *report)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 30;
    int rc = 0;
    pthread_mutex_lock(&report->lock);
    while (!report->done && rc == 0) {
        rc = pthread_cond_timedwait(&report->done_cv, &report->lock, &deadline);
    }
    const int done = report->done;
    pthread_mutex_unlock(&report->lock);
    return done;
}

int main(int argc, char **argv)
{
#if HOST_TLS_BYTES > 0
    memset((char *)host_tls, 1, sizeof host_tls);
#endif
    if (argc > 1 && dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) == NULL) {
        printf("host: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    static Report report = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, 0, 0, 0};
    ThreadObject *thread = quarvel_NewThread();
    quarvel_RegisterCallback(thread, measure_and_probe, &report);
    quarvel_StartThread(thread, 0);
    if (!wait_done(&report)) {
        printf("host with %d bytes of TLS: the callback never ran\n", HOST_TLS_BYTES);
        return 1;
    }
    quarvel_DeleteThread(thread);
    printf("host with %d bytes of TLS: %zu bytes of stack below the callback's frame, "
           "%zu bytes probed\n",
           HOST_TLS_BYTES, report.usable, report.probed);
    if (report.usable < PROMISED_STACK) {
        printf("less than the %d bytes promised\n", PROMISED_STACK);
        return 1;
    }
#ifndef HOST_HIDES_GLIBC_FIGURE
    if (report.stack_size >= OUTSIZED_STACK) {
        printf("a stack of %d bytes or more\n", OUTSIZED_STACK);
        return 1;
    }
#endif
    return 0;
}
