/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */

/*
 * quarvel demo: three thread objects started with delays of 0, 250 and
 * 1000 ms. Each callback says how long after its start it ran and that it ran
 * on a thread other than main's; then the two misuse messages are shown, and
 * the demo exits once the last callback has run.
 */
#include <quarvel.h>

#include "host_clock.h"

#include <stdatomic.h>
#include <stdio.h>

#ifdef _WIN32
#include <windows.h>
typedef DWORD thread_id;
static thread_id current_thread(void)
{
    return GetCurrentThreadId();
}
static int same_thread(thread_id a, thread_id b)
{
    return a == b;
}
#else
#include <pthread.h>
typedef pthread_t thread_id;
static thread_id current_thread(void)
{
    return pthread_self();
}
static int same_thread(thread_id a, thread_id b)
{
    return pthread_equal(a, b);
}
#endif

typedef struct {
    const char *name;
    uint32_t delay_ms;
    double started_at_ms;
    thread_id main_thread;
} Job;

static atomic_int callbacks_done;

static void QUARVEL_CALL report(void *arg)
{
    const Job *job = arg;
    const double elapsed = now_ms() - job->started_at_ms;
    printf("%s: asked for %u ms, ran after %.1f ms, %s\n", job->name, (unsigned)job->delay_ms,
           elapsed,
           same_thread(current_thread(), job->main_thread) ? "on the main thread (wrong!)"
                                                           : "on a thread of its own");
    fflush(stdout);
    atomic_fetch_add(&callbacks_done, 1);
}

int main(void)
{
    Job jobs[] = {
        {"job A", 0, 0, current_thread()},
        {"job B", 250, 0, current_thread()},
        {"job C", 1000, 0, current_thread()},
    };
    enum { job_count = sizeof jobs / sizeof jobs[0] };
    ThreadObject *threads[job_count];

    for (int i = 0; i < job_count; ++i) {
        threads[i] = quarvel_NewThread();
        if (threads[i] == NULL) {
            fprintf(stderr, "out of memory\n");
            return 1;
        }
        quarvel_RegisterCallback(threads[i], report, &jobs[i]);
    }
    for (int i = 0; i < job_count; ++i) {
        jobs[i].started_at_ms = now_ms();
        quarvel_StartThread(threads[i], jobs[i].delay_ms);
    }
    printf("main: started %d jobs, none of them waited for\n", job_count);
    fflush(stdout);

    while (atomic_load(&callbacks_done) < job_count) {
        pause_ms(10);
    }

    printf("main: misuse is reported on standard output:\n");
    quarvel_StartThread(NULL, 0);
    ThreadObject *unregistered = quarvel_NewThread();
    quarvel_StartThread(unregistered, 0);
    quarvel_DeleteThread(unregistered);

    /* Every callback has begun, so no worker reads these records any more. */
    for (int i = 0; i < job_count; ++i) {
        quarvel_DeleteThread(threads[i]);
    }
    printf("main: all %d callbacks ran; done\n", job_count);
    return 0;
}
