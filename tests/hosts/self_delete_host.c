/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: the quarvel developers */
/*
 * A host whose callbacks delete their own thread objects, each started
 * with its own delay: every callback must run once, never before its
 * delay, on a worker that then ends cleanly. For builds without the C++
 * suites (musl), where it checks what those check of this. Prints what it
 * saw; the test compares that byte for byte.
 */
#define _GNU_SOURCE
#include "host.h"
#include "host_clock.h"
#include "thread_count.h"

#include <stdio.h>

#define WORKERS 8

typedef struct {
    ThreadObject *thread;
    unsigned delay_ms;
    double started_at_ms;
    double ran_at_ms;
    int runs;
} Job;

static void QUARVEL_CALL run_and_delete(void *arg)
{
    Job *job = arg;
    job->ran_at_ms = now_ms();
    quarvel_DeleteThread(job->thread);
    __atomic_add_fetch(&job->runs, 1, __ATOMIC_SEQ_CST);
}

static int all_ran(Job *jobs)
{
    for (int i = 0; i < WORKERS; ++i) {
        if (__atomic_load_n(&jobs[i].runs, __ATOMIC_SEQ_CST) == 0) {
            return 0;
        }
    }
    return 1;
}

int main(void)
{
    static Job jobs[WORKERS];
    for (int i = 0; i < WORKERS; ++i) {
        jobs[i].thread = quarvel_NewThread();
        jobs[i].delay_ms = (unsigned)(i * 40);
        if (jobs[i].thread == NULL) {
            return fail("no thread object");
        }
        quarvel_RegisterCallback(jobs[i].thread, run_and_delete, &jobs[i]);
    }
    for (int i = 0; i < WORKERS; ++i) {
        jobs[i].started_at_ms = now_ms();
        quarvel_StartThread(jobs[i].thread, jobs[i].delay_ms);
    }
    for (int waited = 0; waited < 30000 && !all_ran(jobs); waited += 5) {
        pause_ms(5);
    }
    if (!all_ran(jobs)) {
        return fail("a callback never ran");
    }
    printf("host: %d callbacks deleted their own thread objects\n", WORKERS);
    for (int i = 0; i < WORKERS; ++i) {
        if (jobs[i].ran_at_ms - jobs[i].started_at_ms < (double)jobs[i].delay_ms) {
            return fail("a callback ran before its delay");
        }
    }
    printf("host: none ran before its delay\n");
    int threads = thread_count();
    for (int waited = 0; waited < 30000 && threads != 1; waited += 5) {
        pause_ms(5);
        threads = thread_count();
    }
    if (threads != 1) {
        return fail("workers still running");
    }
    for (int i = 0; i < WORKERS; ++i) {
        if (jobs[i].runs != 1) {
            return fail("a callback ran more than once");
        }
    }
    printf("host: every worker has ended, each callback ran once\n");
    return 0;
}
